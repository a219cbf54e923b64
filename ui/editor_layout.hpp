// Where things are in the editor: the lanes' scales, the note and drum-mark
// geometry, and which control a point in design units falls on.
#pragma once

#include <cstdint>
#include <vector>

#include "ui/editor_state.hpp"

namespace trevola::editor {

// Both lanes span x 42 to 1038; each is 100 high.
constexpr float kLaneLeft = 42.0f;
constexpr float kLaneWidth = 996.0f;
constexpr float kLaneRight = kLaneLeft + kLaneWidth;
constexpr float kLaneHeight = 100.0f;
constexpr float kTopLaneY = 360.0f;
constexpr float kBottomLaneY = 495.0f;
constexpr size_t kMaxDrumMarks = 2048;  // per lane, so that a dense loop cannot stall drawing

struct PitchRange {
    int32_t lowest;
    int32_t highest;
};

// Lowest and highest note shown, over the melody and the shown proposal together.
PitchRange pitchRange(const ensemble::Phrase& original, const ensemble::Phrase& result);
// Beats across a lane: the latest note end of both phrases, up to a multiple of 4, at least 4.
double laneBeats(const ensemble::Phrase& original, const ensemble::Phrase& result);

inline float beatX(double beat, double laneBeats) {
    return static_cast<float>(kLaneLeft + beat / laneBeats * kLaneWidth);
}

struct Box {
    float x, y, width, height;
};

// The bar drawn for a note in a lane whose top is `laneY`.
Box noteBox(const ensemble::Note& note, double laneBeats, PitchRange range, float laneY);

struct DrumMark {
    double beat;
    float strength;
};

// The drum hits repeated loop after loop across the lane, capped at kMaxDrumMarks.
std::vector<DrumMark> drumMarks(const std::vector<ensemble::GridHit>& hits, double loopBeats,
                                double laneBeats);

// Index in `phrase.notes` of the note under (x, y) in the top lane, the one drawn
// last winning; -1 for none. The hit area is a little larger than the bar.
int32_t noteAt(const ensemble::Phrase& phrase, double laneBeats, PitchRange range, float x, float y);

// The notes whose time overlaps the range between two x positions of a lane.
std::vector<uint32_t> idsInRange(const ensemble::Phrase& phrase, double laneBeats, float x0, float x1);

// The control a press at (x, y) falls on. Knobs are tested first, then the bands
// of buttons top to bottom; inside a band the gap between two buttons belongs to
// the button on its right.
enum class Control {
    none,
    knob,          // index: the knob
    importMidi,
    record,
    mode,
    bars,
    gate,
    generate,
    loadDrums,
    drumsRow,      // the second row away from its buttons; index: the dragged parameter or -1
    maxShift,
    tempo,
    sound,
    seed,
    rangeLock,
    unlockAll,
    topLane,
    proposal,      // index: the proposal, possibly outside 0..3
    play,
    rewind,
    loop,
    drumsMute,
    exportMidi,
    level,
    bypass,
};

struct ControlHit {
    Control control = Control::none;
    int32_t index = -1;
};

// The knob within 50 units of (x, y), first from the left; -1 for none.
int32_t knobAt(float x, float y);
ControlHit controlAt(float x, float y);

}  // namespace trevola::editor
