// Whether the proposal shown can be exported now: every way out of the editor (the
// save box, the desktop's dialog, a drag out of the lower lane) asks here first, so
// that nothing opens or starts for a file the plug-in would refuse to write.
#pragma once

#include "ui/editor/editor_state.hpp"

namespace trevola::editor {

// Null when the export can succeed; else the refusal, to be shown as it is. The
// melody (slot 0) is always exportable; a proposal is not while the settings changed
// after it was generated (the plug-in's own refusal), nor while the plug-in still
// holds another slot than the one chosen: the file would take one slot's name and
// another's notes.
const char* exportRefusal(const EditorState& s);

extern const char* const kChoiceNotTaken;

}  // namespace trevola::editor
