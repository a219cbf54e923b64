/*
 * Copies the slot's phrase before setting the tempo, so the published set stays unchanged; slot 0
 * passes even when `dirty`, as edits outdate only proposals.
 */
#include "plugin/slot_export.hpp"

#include <stdexcept>

#include "ensemble/texts/export_text.hpp"

namespace trevola {

ensemble::Phrase phraseToExport(const ensemble::ProposalSet* set, bool dirty, int32_t slot, float tempo) {
    if (set == nullptr || slot < 0 || slot >= ensemble::kSlotCount || (slot != 0 && dirty))
        throw std::runtime_error(ensemble::kExportNeedsGeneration);
    ensemble::Phrase phrase = set->phrases[static_cast<size_t>(slot)];
    phrase.tempo = tempo;
    return phrase;
}

}  // namespace trevola
