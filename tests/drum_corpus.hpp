// A corpus of drum loops whose true hit times are known because they are sequenced:
// loops played from the recorded kit samples that Debian's hydrogen-data package ships
// (GMRockKit: every drum at five velocities), and programmed loops made of synthesized
// drum voices. Deterministic: the same loops on every run. Nothing of it is committed
// but this code; `hit_corpus_report --write DIR` writes the loops as WAV files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ensemble/records.hpp"

namespace drumcorpus {

struct Loop {
    std::string name;
    bool recorded = false;     // played from recorded kit samples, not synthesized
    double tempo = 120.0;      // BPM; the loop is `bars` bars of 4 beats at it
    int bars = 2;
    ensemble::Audio audio;     // 44.1 kHz stereo
    std::vector<double> hits;  // true hit times in seconds, increasing; drums struck
                               // together (within 10 ms) count as one hit
};

// Where the recorded kit is read from unless told otherwise.
inline const char* const kDefaultKit = "/usr/share/hydrogen/data/drumkits/GMRockKit";

// The recorded loops (none, with a note on standard error, where `kitDir` cannot be
// read) and the programmed ones.
std::vector<Loop> recordedLoops(const std::string& kitDir = kDefaultKit);
std::vector<Loop> programmedLoops();

// Real drum recordings with their strokes annotated by hand (scripts/drum-recordings:
// the drum-only stems of MDB Drums), each a Loop with `recorded` set and its `hits` the
// annotated strokes, those closer than 30 ms to the one before counted as one onset
// (a flam, a kick under a hi-hat: one hit for a detector). `tempo` and `bars` mean
// nothing here. Read from `dir`, or where recordingsDir() says.
std::vector<Loop> realRecordings(const std::string& dir);

// Where the recordings are: $TREVOLA_DRUM_RECORDINGS, else `fallback` (a folder under
// the build), empty when neither holds a recording.
std::string recordingsDir(const std::string& fallback);

// 16-bit stereo WAV of a loop.
void writeWav(const Loop& loop, const std::string& path);

}  // namespace drumcorpus
