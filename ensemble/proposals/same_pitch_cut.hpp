// Notes shortened where a later note of the same pitch and channel starts.
#pragma once

#include <vector>

#include "ensemble/records.hpp"

namespace ensemble {

// A note that rings into a later note of the same pitch and channel is cut where
// that note starts. Notes are sorted by start; each note's later namesakes are
// found among the notes of its own key, which are in the same order.
void cutSamePitchOverlaps(std::vector<Note>& notes, const LockSet& locks);

// What the cut works in, kept from one cut to the next.
struct SamePitchCutMemory {
    std::vector<uint32_t> keyOf;
    std::vector<uint32_t> keyEnd;
    std::vector<uint32_t> byKey;
    std::vector<uint32_t> place;
};
void cutSamePitchOverlaps(std::vector<Note>& notes, const LockSet& locks, SamePitchCutMemory& memory);

}  // namespace ensemble
