// Texts the editor shows that depend on its mirror: knob values, lane titles, the
// drum file name and the status line. Button faces are their entries' own.
#pragma once

#include <string>

#include "ui/editor/editor_state.hpp"

namespace trevola::editor {

// printf with the classic decimal point, applied to the value as a double.
std::string formatNumber(const char* format, double value);

std::string knobValueText(uint32_t param, float value);
std::string drumsNameText(const EditorState& state);
// The setting the loop suggests, as shown under the drum file's name; empty while it
// is the current one or there is none.
std::string suggestionText(const EditorState& state);
std::string topLaneTitle(const EditorState& state);
std::string bottomLaneTitle(const EditorState& state);

struct StatusView {
    std::string text;
    bool pending;  // drawn in the lock colour
};
StatusView statusView(const EditorState& state);

extern const char* const kHelpLine;

}  // namespace trevola::editor
