#include "ensemble/large_pages.hpp"

#include <cstdint>
#include <cstdlib>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace ensemble {

namespace {

constexpr size_t kLargePage = size_t(2) << 20;

uintptr_t roundUp(uintptr_t value, uintptr_t page) { return (value + page - 1) & ~(page - 1); }

}  // namespace

#if defined(__linux__) && defined(MADV_HUGEPAGE)

void* allocateLarge(size_t bytes) {
    // Mapped with a large page of room to spare, then cut to begin on a large page's
    // boundary: the kernel backs only whole, aligned large pages with them. The end is
    // rounded up to a whole large page too: a part after the last one would stay in
    // small pages and take a fault for each, up to 511 of them (some 7 ms), for at most
    // one large page of memory more.
    const size_t length = roundUp(bytes, kLargePage);
    void* raw = mmap(nullptr, length + kLargePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
    const uintptr_t start = reinterpret_cast<uintptr_t>(raw);
    const uintptr_t aligned = roundUp(start, kLargePage);
    if (aligned > start) munmap(raw, aligned - start);
    const uintptr_t tail = aligned + length, end = start + length + kLargePage;
    if (end > tail) munmap(reinterpret_cast<void*>(tail), end - tail);
    madvise(reinterpret_cast<void*>(aligned), length, MADV_HUGEPAGE);
    return reinterpret_cast<void*>(aligned);
}

void releaseLarge(void* data, size_t bytes) { munmap(data, roundUp(bytes, kLargePage)); }

#else

void* allocateLarge(size_t bytes) { return std::malloc(bytes); }
void releaseLarge(void* data, size_t) { std::free(data); }

#endif

}  // namespace ensemble
