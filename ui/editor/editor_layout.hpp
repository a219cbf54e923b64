// Where things are in the editor: the lanes' scales, the note and drum-mark
// geometry, and which control of the tables a point in design units falls on.
#pragma once

#include <cstdint>
#include <vector>

#include "ui/editor/control_table.hpp"
#include "ui/editor/editor_state.hpp"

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

// How far a drum mark reaches down into its lane, in design units: from 4 for the
// softest hit to 40 for the strongest, so that accents, ghost notes and a detector's
// weak false hits are told apart at a glance. Marks of strong hits (kStrongMark and
// above) are also drawn thicker.
inline float drumMarkLength(float strength) { return 4.0f + 36.0f * strength; }
constexpr float kStrongMark = 0.5f;

// The drum hits repeated loop after loop across the lane, capped at kMaxDrumMarks.
std::vector<DrumMark> drumMarks(const std::vector<ensemble::GridHit>& hits, double loopBeats,
                                double laneBeats);

// The suggested setting's line under the drum file's name, which a click applies.
constexpr float kSuggestionLeft = 232.0f, kSuggestionRight = 376.0f;
constexpr float kSuggestionTop = 164.0f, kSuggestionBottom = 180.0f;
inline bool onSuggestion(float x, float y) {
    return x >= kSuggestionLeft && x <= kSuggestionRight && y >= kSuggestionTop && y <= kSuggestionBottom;
}

// How far from a drum mark, in design units, a click still means that mark.
constexpr float kMarkReach = 4.0f;

// The hit of `hits` whose mark, repeated loop after loop as drumMarks() draws them,
// lies nearest `x` within kMarkReach; -1 for none.
int32_t drumMarkAt(const std::vector<ensemble::GridHit>& hits, double loopBeats, double laneBeats, float x);

// The beat of the loop under `x`, 0 <= beat < loopBeats (the lane repeats the loop).
double loopBeatAt(float x, double loopBeats, double laneBeats);

// Where in the drum file a beat of the loop lies, in seconds: the grid's own mapping
// turned round (the file plays at the working tempo, moved by `offset` beats).
double fileTimeOfLoopBeat(double loopBeat, double loopBeats, double tempo, double offset);

// Index in `phrase.notes` of the note under (x, y) in the top lane, the one drawn
// last winning; -1 for none. The hit area is a little larger than the bar.
int32_t noteAt(const ensemble::Phrase& phrase, double laneBeats, PitchRange range, float x, float y);

// The notes whose time overlaps the range between two x positions of a lane.
std::vector<uint32_t> idsInRange(const ensemble::Phrase& phrase, double laneBeats, float x0, float x1);

// What a press at (x, y) falls on: a knob first, then a button as far as its entry
// reaches, then the top lane.
struct ControlHit {
    enum class On {
        nothing,
        knob,     // index: the knob
        button,   // index: the segment of a segmented button, possibly outside its values
        band,     // a row of buttons away from all of them
        topLane,
    };
    On on = On::nothing;
    const ButtonSpec* button = nullptr;
    int32_t index = -1;
};

// The knob within kKnobReach of (x, y), first from the left; -1 for none.
int32_t knobAt(float x, float y);
ControlHit controlAt(float x, float y);
// The button whose parameter the wheel moves when turned over (x, y), on its face
// edges included; null for none.
const ButtonSpec* wheelButtonAt(float x, float y);

}  // namespace trevola::editor
