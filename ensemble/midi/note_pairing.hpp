// Note-ons and note-offs paired into notes. A note is known by its key, channel × 128 + pitch,
// and the open notes of one key pair up with the offs first in, first out: overlapping notes
// of one pitch end in the order they began.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "ensemble/large_pages.hpp"
#include "ensemble/midi/midi_refusals.hpp"

namespace ensemble {

struct OpenNote {
    uint64_t tick;
    uint8_t velocity;
};

class NotePairing {
public:
    static constexpr int kKeys = 16 * 128;
    static constexpr uint32_t kMaxOpenPerKey = 128;

    static int keyOf(int channel, int pitch) { return channel * 128 + pitch; }

    // `fileBytes`: the file's size, which bounds how many keys it can open (each note-on
    // takes three bytes at least).
    explicit NotePairing(size_t fileBytes);

    // A note-on. More than kMaxOpenPerKey open notes of one key are refused
    // ("Demasiadas notas superpuestas.").
    void open(int key, uint64_t tick, uint8_t velocity) {
        int slot = slotOf_[key];
        if (slot < 0) slot = newQueue(key);
        Queue& q = queues_[slot];
        if (q.count == kMaxOpenPerKey) midirefusal::fail(midirefusal::kTooManyOverlapping);
        pool_[size_t(slot) * kMaxOpenPerKey + ((q.head + q.count) % kMaxOpenPerKey)] = {tick, velocity};
        ++q.count;
    }

    // The oldest open note of `key`, taken out; false when none is open (an off without an on).
    bool close(int key, OpenNote& on) {
        const int slot = slotOf_[key];
        if (slot < 0 || queues_[slot].count == 0) return false;
        on = takeOldest(queues_[slot], slot);
        return true;
    }

    // Every note still open, taken out and handed to `closed(key, note)`: keys in ascending
    // order, oldest first within a key. Nothing is open afterwards.
    template <class Closed>
    void closeAll(Closed&& closed) {
        for (int key = 0; key < kKeys; ++key) {
            const int slot = slotOf_[key];
            if (slot < 0) continue;
            Queue& q = queues_[slot];
            while (q.count > 0) closed(key, takeOldest(q, slot));
            q.head = 0;
        }
    }

private:
    // Open notes of one key: a ring of kMaxOpenPerKey entries in pool_, oldest at head.
    struct Queue {
        uint32_t head = 0;
        uint32_t count = 0;
    };

    int newQueue(int key);

    OpenNote takeOldest(Queue& q, int slot) {
        const OpenNote on = pool_[size_t(slot) * kMaxOpenPerKey + q.head];
        q.head = (q.head + 1) % kMaxOpenPerKey;
        --q.count;
        return on;
    }

    // Queues are made the first time their key is used and reused by later tracks.
    std::array<int16_t, kKeys> slotOf_;
    std::vector<Queue> queues_;
    std::vector<OpenNote, LargePageAllocator<OpenNote>> pool_;
};

}  // namespace ensemble
