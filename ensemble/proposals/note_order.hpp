// Notes put in order of start, then id, then input place, cheaply when they nearly are.
#pragma once

#include <cstdint>
#include <vector>

#include "ensemble/records.hpp"

namespace ensemble {

// Note indices by start, then id, then input place. Only the order of starts matters
// to the groups and their bounds; ordering chords by id too leaves the notes in
// their final order whenever the groups keep their shape. Most melodies arrive
// sorted already.
std::vector<uint32_t> orderByStart(const std::vector<Note>& notes);

// A note's place in that order, as orderByStart sorts it.
struct StartKey {
    double start;
    uint32_t id;
    uint32_t index;
};

// orderByStart into `order`, with `keyed` to work in: both keep their storage.
void orderByStart(const std::vector<Note>& notes, std::vector<uint32_t>& order, std::vector<StartKey>& keyed);

// Puts the notes in order of start, then id, pairs equal in both in input order.
// `work` holds the notes in the order of their groups and `order` their input
// places; it is usually in order already, and is otherwise permuted in place.
void sortByStartThenId(std::vector<Note>& work, const std::vector<uint32_t>& order);
// The same, with `from` to work in, which keeps its storage.
void sortByStartThenId(std::vector<Note>& work, const std::vector<uint32_t>& order, std::vector<uint32_t>& from);

}  // namespace ensemble
