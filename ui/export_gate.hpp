// Whether the proposal shown can be exported now: every way out of the editor (the
// save box, the desktop's dialog, a drag out of the lower lane) asks here first, so
// that nothing opens or starts for a file the plug-in would refuse to write.
#pragma once

#include "ui/editor_state.hpp"

namespace trevola::editor {

// Null when the export can succeed; else the plug-in's own refusal, to be shown as
// it is. The melody (slot 0) is always exportable; a proposal is not while the
// settings changed after it was generated.
const char* exportRefusal(const EditorState& s);

}  // namespace trevola::editor
