// Counts calls to the allocator and to blocking lock functions made by one thread
// while it watches itself; every other thread goes through uncounted.
#pragma once

#include <cstdint>

namespace trevola::testing {

struct CallCounts {
    uint64_t allocations = 0;  // malloc, calloc, realloc, memalign, operator new
    uint64_t releases = 0;     // free, operator delete
    uint64_t locks = 0;        // mutex, rwlock, spinlock, semaphore and condition waits
    uint64_t tries = 0;        // mutex and rwlock attempts that never wait (trylock)

    uint64_t total() const { return allocations + releases + locks + tries; }
};

// Starts counting the calling thread's calls from zero.
void startWatching();
// Stops counting and returns what the calling thread did since startWatching.
CallCounts stopWatching();

}  // namespace trevola::testing
