/*
 * Refuses a proposal whose settings are still pending; a variation below 1 truncates to 0 and
 * passes.
 */
#include "ui/export_gate.hpp"

#include "ensemble/texts/export_text.hpp"

namespace trevola::editor {

const char* exportRefusal(const EditorState& s) {
    const bool proposalShown = static_cast<int>(s.param(ensemble::kVariation)) > 0;
    return proposalShown && s.pending ? ensemble::kExportNeedsGeneration : nullptr;
}

}  // namespace trevola::editor
