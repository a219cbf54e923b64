// The editor's controls, one entry each: the name code and tests know it by, where
// it is drawn, how far it reaches for the pointer, what its face shows and what a
// press on it does. Drawing, hit-testing and the tests all read these tables.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "ui/editor/editor_state.hpp"

namespace trevola::editor {

// What a press on a button does to `param`, the parameter of its entry (or -1).
enum class Action {
    importMidi,   // the melody file dialog
    loadDrums,    // the drum file dialog
    exportMidi,   // the desktop's save dialog, or the editor's own box
    generate,     // new proposals; playback stops
    rewind,       // playback back to the start
    armRange,     // the next press and drag in the top lane locks a range of notes
    unlockAll,    // every lock goes; with the drum hits in hand, every edit of them
    editHits,     // the top lane's clicks edit the drum hits instead of locking notes, or back
    toggle,       // the switch flips
    cycle,        // steps through the values, from the last back to the first
    drag,         // follows the pointer up and down until the release
    dragOrWheel,  // the same, and the wheel over the face moves it too
    select,       // takes the value of the segment pressed
};

// How far a button takes presses within its row: the band from its top to its bottom
// across the whole editor, the buttons of a row being consecutive entries of one y.
// A press in a row's band that reaches none of its buttons is taken and does nothing.
enum class Reach {
    leftwards,   // its face and the gap before it; the first one all left of it, the last one all right of it
    rightwards,  // its face and the gap after it; the last one all right of it
    face,        // its face only, edges included
    segments,    // one face per value of its parameter, side by side; the band is theirs
                 // (before the first is the first; past the last is no value)
};

constexpr float kButtonHeight = 32.0f;
constexpr float kButtonGap = 10.0f;  // between two faces of a row

struct ButtonFace {
    std::string label;
    bool active;  // drawn in the accent colours
};

struct ButtonSpec {
    const char* name;
    Action action;
    int32_t param;
    float x, y, width;  // the face, kButtonHeight high; for segments, the first one's
    Reach reach;
    ButtonFace (*face)(const EditorState& state, int32_t segment);

    float right() const { return x + width; }
    // Faces drawn: one, or one per value of a segmented button's parameter.
    int32_t faceCount() const;
    float faceX(int32_t segment) const { return x + static_cast<float>(segment) * (width + kButtonGap); }
};

// In drawing order: rows top to bottom, each left to right.
constexpr size_t kButtonCount = 28;
extern const ButtonSpec kButtons[kButtonCount];

struct KnobSpec {
    const char* name;
    int32_t param;
    float x;  // centre; every knob's centre y is kKnobY
    const char* label;
};

constexpr float kKnobY = 220.0f;
constexpr float kKnobReach = 50.0f;  // a press closer than this to the centre takes the knob
constexpr size_t kKnobCount = 5;
extern const KnobSpec kKnobs[kKnobCount];

// The entry of that name; null for none.
const ButtonSpec* buttonNamed(const std::string& name);
const KnobSpec* knobNamed(const std::string& name);

}  // namespace trevola::editor
