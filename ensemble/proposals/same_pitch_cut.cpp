#include "ensemble/proposals/same_pitch_cut.hpp"

#include <algorithm>
#include <cstdint>
#include <unordered_map>

namespace ensemble {

void cutSamePitchOverlaps(std::vector<Note>& notes, const LockSet& locks) {
    SamePitchCutMemory memory;
    cutSamePitchOverlaps(notes, locks, memory);
}

void cutSamePitchOverlaps(std::vector<Note>& notes, const LockSet& locks, SamePitchCutMemory& memory) {
    const size_t count = notes.size();
    // Each key (channel, pitch) gets a dense number, and a counting sort on it lists
    // the notes of each key together, in order.
    std::vector<uint32_t>& keyOf = memory.keyOf;
    keyOf.resize(count);
    uint32_t keys = 0;
    bool midiRange = true;
    for (const Note& n : notes)
        midiRange = midiRange && n.channel >= 0 && n.channel < 16 && n.pitch >= 0 && n.pitch < 128;
    if (midiRange) {
        keys = 16 * 128;
        for (size_t i = 0; i < count; ++i) keyOf[i] = uint32_t(notes[i].channel * 128 + notes[i].pitch);
    } else {
        std::unordered_map<uint64_t, uint32_t> dense;
        dense.reserve(count);
        for (size_t i = 0; i < count; ++i) {
            const uint64_t key = uint64_t(uint32_t(notes[i].channel)) << 32 | uint32_t(notes[i].pitch);
            keyOf[i] = dense.emplace(key, keys).first->second;
            if (keyOf[i] == keys) ++keys;
        }
    }
    std::vector<uint32_t>& keyEnd = memory.keyEnd;  // becomes the end of each key's run
    keyEnd.assign(size_t(keys) + 1, 0);
    for (uint32_t k : keyOf) ++keyEnd[size_t(k) + 1];
    for (size_t k = 1; k < keyEnd.size(); ++k) keyEnd[k] += keyEnd[k - 1];
    std::vector<uint32_t>& byKey = memory.byKey;  // note indices, key by key, in order
    std::vector<uint32_t>& place = memory.place;  // where each note is in byKey
    byKey.resize(count);
    place.resize(count);
    for (size_t i = 0; i < count; ++i) {
        place[i] = keyEnd[keyOf[i]]++;
        byKey[place[i]] = uint32_t(i);
    }

    const bool anyLocks = !locks.empty();
    for (size_t i = 0; i < count; ++i) {
        Note& note = notes[i];
        if (anyLocks && locks.count(note.id)) continue;
        const double start = note.start;
        const double end = note.start + note.length;
        const auto from = byKey.begin() + place[i] + 1;
        const auto to = byKey.begin() + keyEnd[keyOf[i]];
        const auto it = std::partition_point(
            from, to, [&](uint32_t j) { return !(notes[j].start - start > kTick); });
        if (it == to) continue;
        // Notes in between start no later than this one, so none of them ends the look.
        const double next = notes[*it].start;
        if (next >= end) continue;
        note.length = next - start;
    }
}

}  // namespace ensemble
