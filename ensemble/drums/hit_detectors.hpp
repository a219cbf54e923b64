// The hit detectors, chosen by the `detector` parameter.
#pragma once

#include <vector>

#include "ensemble/records.hpp"

namespace ensemble {

enum class Detector : int32_t {
    bands = 0,     // "BANDAS": three-band energy rises; for synthetic and programmed loops
    spectral = 1,  // "ESPECTRAL": libaubio's spectral onsets; for recorded and sample-based kits
    recording = 2, // "GRABACION": band-wise spectral rises; for real recordings of a drummer
};

// The detector a `detector` parameter value names (truncated, out of range taken as the nearest).
Detector detectorOf(float value);

// The hits of `audio` found by `detector` with DETECCION `sensitivity`: detectHits,
// detectSpectralHits or detectRecordingHits, with their refusals.
std::vector<Hit> detectHitsWith(const Audio& audio, Detector detector, float sensitivity);

// What a loop's hits are found with, read from a job's settings.
HitSetting hitSetting(const Settings& settings);

// Finds the hits of loaded drums again when the detector or DETECCION of `settings`
// differs from what they were found with (the same inputs give the same hits, so
// nothing is detected twice); true when it did. Throws the detectors' refusals.
bool detectAgainIfChanged(DrumLoop& drums, const Settings& settings);

}  // namespace ensemble
