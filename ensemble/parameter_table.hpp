// The plug-in's parameters: one table read by the plug-in, the engine and the tools.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ensemble {

enum ParameterIndex : uint32_t {
    kMode = 0,
    kBars,
    kStrength,
    kAccent,
    kHumanize,
    kLength,
    kPreserve,
    kMaxShift,
    kGate,
    kSeed,
    kTempo,
    kSound,
    kLevel,
    kVariation,
    kPlay,
    kLoop,
    kRecord,
    kBypass,
    kDrumsLevel,
    kDrumsMute,
    kOffset,
    kSensitivity,
    kPosition,
    kStatus,
    kDirty,
    kOutPeak,
    // Appended after the outputs, so that every index before it keeps its place in
    // saved projects, automation lanes and presets.
    kDetector,
    // The song's tempo and transport instead of the plug-in's own, and the preview heard
    // only through the instrument after the plug-in.
    kHostSync,
    kMidiOnly,
    kParameterCount
};

struct ParameterInfo {
    const char* name;
    const char* symbol;
    const char* unit;
    float min;
    float max;
    float def;
    bool integer;
    bool boolean;
    bool output;           // set by the plug-in alone; hosts and the editor only read it
    bool shapesProposals;  // a change makes the proposals, the drum grid or the hits stale
    // What each value of an enumerated parameter means, from `min` upwards (max - min + 1
    // names, as the editor labels them); nullptr for parameters that are plain numbers.
    const char* const* valueNames;
    // What the parameter does, in a few words, for the tools' help; nullptr for the
    // outputs, which no tool sets.
    const char* gloss;
};

extern const ParameterInfo kParameters[kParameterCount];

// Index of the parameter with this symbol, or kParameterCount when there is none.
uint32_t parameterIndexOf(const char* symbol);

// Clamps to the parameter's range and rounds integer parameters (halves away from
// zero), exactly as the plug-in stores a value a host or the editor sends.
float conformParameter(uint32_t index, float value);

// The name of an enumerated parameter's value (clamped and truncated as the editor shows it),
// or nullptr when the parameter has no value names.
const char* parameterValueName(uint32_t index, float value);

// The range every tempo is held to, the `tempo` parameter's: imported and recorded
// melodies, the notes text and written files.
inline double minTempo() { return kParameters[kTempo].min; }
inline double maxTempo() { return kParameters[kTempo].max; }

// A switch counts as on above one half.
inline bool switchOn(float value) { return value > 0.5f; }

}  // namespace ensemble
