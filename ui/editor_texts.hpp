// Every text the editor shows that depends on its mirror: button faces, knob
// values, lane titles, the drum file name and the status line.
#pragma once

#include <string>
#include <vector>

#include "ui/editor_state.hpp"

namespace trevola::editor {

struct ButtonView {
    std::string label;
    bool active;
    float x, y, width;  // all buttons are 32 high
};

constexpr float kButtonHeight = 32.0f;

// The buttons of the three rows, the proposal selector and the transport row, in drawing order.
std::vector<ButtonView> buttonViews(const EditorState& state);

// printf with the classic decimal point, applied to the value as a double.
std::string formatNumber(const char* format, double value);

std::string knobValueText(uint32_t param, float value);
std::string drumsNameText(const EditorState& state);
std::string topLaneTitle(const EditorState& state);
std::string bottomLaneTitle(const EditorState& state);

struct StatusView {
    std::string text;
    bool pending;  // drawn in the lock colour
};
StatusView statusView(const EditorState& state);

extern const char* const kHelpLine;

}  // namespace trevola::editor
