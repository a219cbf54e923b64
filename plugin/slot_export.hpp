// What an export writes for one slot of the published set: the one rule that the
// worker's export job and the editor's drag share, so that a dragged file is byte for
// byte what GUARDAR .MID saves.
#pragma once

#include <cstdint>

#include "ensemble/files/byte_buffer.hpp"
#include "ensemble/proposals/proposal_set.hpp"
#include "ensemble/records.hpp"

namespace trevola {

// The phrase of `slot` (0 the melody, 1..3 the proposals) with the tempo the
// parameter holds. Throws "Genera de nuevo antes de exportar la propuesta." when no set
// is published, or a proposal is asked for while the proposals are out of date.
ensemble::Phrase phraseToExport(const ensemble::ProposalSet* set, bool dirty, int32_t slot, float tempo);

}  // namespace trevola
