// The song's place as a host reports it to the plug-in with each block: a song in 4/4
// counted in 1920 ticks a beat, `beat` beats from bar 1.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "DistrhoPlugin.hpp"

namespace trevola {

inline DISTRHO::TimePosition songPosition(double beat, bool rolling, double bpm, double sampleRate) {
    DISTRHO::TimePosition p;
    p.playing = rolling;
    p.frame = static_cast<uint64_t>(std::max(0.0, beat) * 60.0 / bpm * sampleRate);
    p.bbt.valid = true;
    p.bbt.beatsPerBar = 4.0f;
    p.bbt.beatType = 4.0f;
    p.bbt.ticksPerBeat = 1920.0;
    p.bbt.beatsPerMinute = bpm;
    const double whole = std::floor(beat);
    p.bbt.bar = static_cast<int32_t>(std::floor(whole / 4)) + 1;
    p.bbt.beat = static_cast<int32_t>(whole - 4.0 * (p.bbt.bar - 1)) + 1;
    p.bbt.tick = (beat - whole) * p.bbt.ticksPerBeat;
    p.bbt.barStartTick = (p.bbt.bar - 1) * 4.0 * p.bbt.ticksPerBeat;
    return p;
}

}  // namespace trevola
