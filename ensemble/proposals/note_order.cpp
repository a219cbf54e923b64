/*
 * Orders notes by sorting indices, so whole notes are copied only once their final places are
 * known. The first step yields input places by start, id and place; the second takes notes already
 * laid out in that order, whose starts may since have changed, and restores the order in place.
 * Both check for sorted input first and return early or skip the sort.
 */
#include "ensemble/proposals/note_order.hpp"

#include <algorithm>
#include <numeric>

namespace ensemble {

std::vector<uint32_t> orderByStart(const std::vector<Note>& notes) {
    std::vector<uint32_t> order;
    std::vector<StartKey> keyed;
    orderByStart(notes, order, keyed);
    return order;
}

void orderByStart(const std::vector<Note>& notes, std::vector<uint32_t>& order, std::vector<StartKey>& keyed) {
    keyed.clear();
    keyed.reserve(notes.size());
    for (size_t i = 0; i < notes.size(); ++i) keyed.push_back(StartKey{notes[i].start, notes[i].id, uint32_t(i)});
    // The index settles full ties, so the unstable std::sort still has just one possible result.
    const auto before = [](const StartKey& a, const StartKey& b) {
        if (a.start != b.start) return a.start < b.start;
        if (a.id != b.id) return a.id < b.id;
        return a.index < b.index;
    };
    if (!std::is_sorted(keyed.begin(), keyed.end(), before))
        std::sort(keyed.begin(), keyed.end(), before);
    order.clear();
    order.reserve(notes.size());
    for (const StartKey& k : keyed) order.push_back(k.index);
}

void sortByStartThenId(std::vector<Note>& work, const std::vector<uint32_t>& order) {
    std::vector<uint32_t> from;
    sortByStartThenId(work, order, from);
}

void sortByStartThenId(std::vector<Note>& work, const std::vector<uint32_t>& order, std::vector<uint32_t>& from) {
    // Compares places in `work`, so `order` must be as long as `work`; it is not permuted along
    // with the notes.
    const auto before = [&](uint32_t a, uint32_t b) {
        if (work[a].start != work[b].start) return work[a].start < work[b].start;
        if (work[a].id != work[b].id) return work[a].id < work[b].id;
        return order[a] < order[b];
    };
    const size_t count = work.size();
    bool sorted = true;
    for (size_t i = 1; i < count && sorted; ++i) sorted = before(uint32_t(i - 1), uint32_t(i));
    if (sorted) return;
    from.resize(count);  // from[k]: where the note that goes to k is now
    std::iota(from.begin(), from.end(), uint32_t(0));
    // Few notes are out of place, and not far: an insertion sort while that holds.
    size_t moves = 0;
    for (size_t i = 1; i < count && moves <= 4 * count; ++i) {
        const uint32_t x = from[i];
        size_t j = i;
        // Stopping at the limit still leaves `from` a permutation, since x fills the gap at j;
        // std::sort can finish from there.
        for (; j > 0 && before(x, from[j - 1]) && ++moves <= 4 * count; --j) from[j] = from[j - 1];
        from[j] = x;
    }
    if (moves > 4 * count) std::sort(from.begin(), from.end(), before);
    for (size_t i = 0; i < count; ++i) {
        if (from[i] == i) continue;
        const Note held = work[i];
        size_t j = i;
        // Follows one cycle, marking places done with from[j] = j. With from = {2, 0, 1}, place 0
        // takes note 2, place 2 takes note 1, and place 1 gets the held note 0.
        while (from[j] != i) {
            const size_t next = from[j];
            work[j] = work[next];
            from[j] = uint32_t(j);
            j = next;
        }
        work[j] = held;
        from[j] = uint32_t(j);
    }
}

}  // namespace ensemble
