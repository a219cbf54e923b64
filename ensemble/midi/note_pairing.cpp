#include "ensemble/midi/note_pairing.hpp"

#include <algorithm>

namespace ensemble {

NotePairing::NotePairing(size_t fileBytes) {
    slotOf_.fill(-1);
    // Sized once for as many keys as the file can open: a large file's open notes then sit
    // in large pages instead of a pool that is copied as it grows.
    pool_.reserve(std::min<size_t>(kKeys, fileBytes / 3 + 1) * kMaxOpenPerKey);
}

int NotePairing::newQueue(int key) {
    const int slot = int(queues_.size());
    slotOf_[key] = int16_t(slot);
    queues_.emplace_back();
    pool_.resize(pool_.size() + kMaxOpenPerKey);
    return slot;
}

}  // namespace ensemble
