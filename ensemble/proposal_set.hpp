// One generation's result: the melody and its three proposals, ready to play.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "ensemble/records.hpp"

namespace ensemble {

struct PlayEvent {
    double beat = 0.0;
    int32_t pitch = 0;
    int32_t velocity = 0;  // 0 for a note-off
    int32_t channel = 0;
    uint8_t on = 0;        // 1 note-on, 0 note-off
};

constexpr int kSlotCount = 4;  // slot 0 the melody, 1..3 the proposals

// Built off-line, never changed once published: the audio thread reads it in place.
struct ProposalSet {
    std::array<Phrase, kSlotCount> phrases;
    std::array<std::vector<PlayEvent>, kSlotCount> events;
    std::array<double, kSlotCount> phraseBeats{};
    DrumLoop drums;
    double loopBeats = 4.0;
};

}  // namespace ensemble
