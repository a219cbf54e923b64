// Memory for large buffers in 2 MiB pages where the kernel offers them. Fresh memory
// costs a page fault at its first touch of every 4 KiB page, which on a virtual machine
// costs more than filling the page; a large page takes one fault for 512 of them.
#pragma once

#include <cstddef>
#include <memory>
#include <new>

namespace ensemble {

// Buffers from this size on come in large pages.
constexpr size_t kLargeBufferBytes = size_t(2) << 20;

// Memory of at least `bytes` bytes in large pages, or null when none can be had.
void* allocateLarge(size_t bytes);
// Gives back what allocateLarge(bytes) returned.
void releaseLarge(void* data, size_t bytes);

template <class T>
struct LargePageAllocator {
    using value_type = T;

    LargePageAllocator() = default;
    template <class U>
    LargePageAllocator(const LargePageAllocator<U>&) {}

    T* allocate(size_t n) {
        if (n * sizeof(T) < kLargeBufferBytes) return std::allocator<T>().allocate(n);
        void* data = allocateLarge(n * sizeof(T));
        if (data == nullptr) throw std::bad_alloc();
        return static_cast<T*>(data);
    }
    void deallocate(T* data, size_t n) {
        if (n * sizeof(T) < kLargeBufferBytes)
            std::allocator<T>().deallocate(data, n);
        else
            releaseLarge(data, n * sizeof(T));
    }

    template <class U>
    bool operator==(const LargePageAllocator<U>&) const { return true; }
    template <class U>
    bool operator!=(const LargePageAllocator<U>&) const { return false; }
};

}  // namespace ensemble
