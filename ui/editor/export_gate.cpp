/*
 * Tests for a slot mismatch before pending settings, so the mismatch's message wins when both
 * hold.
 */
#include "ui/editor/export_gate.hpp"

#include "ensemble/texts/export_text.hpp"

namespace trevola::editor {

const char* const kChoiceNotTaken = "El plug-in aun no tomo la propuesta elegida. Prueba de nuevo en un momento.";

const char* exportRefusal(const EditorState& s) {
    const int chosen = static_cast<int>(s.param(ensemble::kVariation));
    // A takenSlot of -1 skips this test, leaving pending settings to decide.
    if (s.takenSlot >= 0 && s.takenSlot != chosen) return kChoiceNotTaken;
    return chosen > 0 && s.pending ? ensemble::kExportNeedsGeneration : nullptr;
}

}  // namespace trevola::editor
