// Drum hits of a real recording (a drummer played into microphones): strokes at every
// loudness, hi-hats and ghost notes under loud kicks and crashes, rooms and cymbals
// that ring for seconds.
#pragma once

#include <cstdint>
#include <vector>

#include "ensemble/records.hpp"

namespace ensemble {

// How the recording detector reads a loop. recordingTuning() gives the measured choice
// (recording_hits.cpp says why); the tests try others.
struct RecordingTuning {
    double hopSeconds = 0.0058;    // between two spectra (rounded to a power of two frames)
    uint32_t windowHops = 4;       // one spectrum's window, in hops
    uint32_t bandsPerOctave = 12;  // log-spaced bands the spectrum is summed into
    uint32_t lag = 3;              // the spectrum a rise is measured from, in hops back
    uint32_t spread = 1;           // bands each side whose level a band's rise must pass
    double compression = 1.0;      // level of a band: log10(1 + compression * magnitude)
    double delta = 1.5;            // a peak passes the local mean by at least this
    double meanBefore = 0.20;      // seconds of the local mean before a peak
    double meanAfter = 0.07;       // and after it
    double maxBefore = 0.03;       // a peak is the largest this long before it
    double maxAfter = 0.03;        // and after it
    double minimumGap = 0.030;     // seconds between two hits at least
};

// The tuning at DETECCION `sensitivity` (0..100).
RecordingTuning recordingTuning(float sensitivity);

// The hits of `audio` in increasing time, each with a strength and a band, as
// detectSpectralHits gives them; the same refusals and the same limit of kMaxHits.
std::vector<Hit> detectRecordingHits(const Audio& audio, float sensitivity);
std::vector<Hit> detectRecordingHits(const Audio& audio, const RecordingTuning& tuning);

// The hits at each of several DETECCION values, the loop analysed once for them all:
// what detectRecordingHits gives at each, `found` false where it would refuse for want
// of hits or for too many. Throws only what refuses every value (the loop's length,
// silence, a steady sound).
struct RecordingHitsAt {
    std::vector<Hit> hits;
    bool found = false;
};
std::vector<RecordingHitsAt> detectRecordingHits(const Audio& audio, const std::vector<float>& sensitivities);

}  // namespace ensemble
