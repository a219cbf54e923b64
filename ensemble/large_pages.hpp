// Memory for large buffers in 2 MiB pages where the kernel offers them. Fresh memory
// costs a page fault at its first touch of every 4 KiB page, which on a virtual machine
// costs more than filling the page; a large page takes one fault for 512 of them.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

namespace ensemble {

// Buffers from this size on come in large pages.
constexpr size_t kLargeBufferBytes = size_t(2) << 20;

// Memory of at least `bytes` bytes in large pages, or null when none can be had.
void* allocateLarge(size_t bytes);
// Gives back what allocateLarge(bytes) returned.
void releaseLarge(void* data, size_t bytes);

// Buffers of `From` bytes or more come in large pages. A short-lived buffer may take a
// lower bound: a large page costs one fault and the zeroing of 2 MiB, about what ten
// faults of small pages cost here.
template <class T, size_t From = kLargeBufferBytes>
struct LargePageAllocator {
    using value_type = T;
    template <class U>
    struct rebind {
        using other = LargePageAllocator<U, From>;
    };

    LargePageAllocator() = default;
    template <class U>
    LargePageAllocator(const LargePageAllocator<U, From>&) {}

    T* allocate(size_t n) {
        if (n * sizeof(T) < From) return std::allocator<T>().allocate(n);
        void* data = allocateLarge(n * sizeof(T));
        if (data == nullptr) throw std::bad_alloc();
        return static_cast<T*>(data);
    }
    void deallocate(T* data, size_t n) {
        if (n * sizeof(T) < From)
            std::allocator<T>().deallocate(data, n);
        else
            releaseLarge(data, n * sizeof(T));
    }

    template <class U>
    bool operator==(const LargePageAllocator<U, From>&) const { return true; }
    template <class U>
    bool operator!=(const LargePageAllocator<U, From>&) const { return false; }
};

// Memory that arrives zeroed, in large pages from kLargeBufferBytes on, whose elements
// a resize leaves as they are instead of zeroing them again: for a buffer that is sized
// once and then written through, it saves a pass over the whole buffer.
template <class T>
struct ZeroedLargePageAllocator : LargePageAllocator<T> {
    static_assert(std::is_trivially_default_constructible<T>::value, "elements are left as allocated");
    template <class U>
    struct rebind {
        using other = ZeroedLargePageAllocator<U>;
    };

    ZeroedLargePageAllocator() = default;
    template <class U>
    ZeroedLargePageAllocator(const ZeroedLargePageAllocator<U>&) {}

    // Large buffers are fresh mappings, which the kernel hands out zeroed.
    T* allocate(size_t n) {
        T* data = LargePageAllocator<T>::allocate(n);
        if (n * sizeof(T) < kLargeBufferBytes) std::memset(static_cast<void*>(data), 0, n * sizeof(T));
        return data;
    }

    template <class U>
    void construct(U*) noexcept {}
    template <class U, class... Args>
    void construct(U* at, Args&&... args) {
        ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
    }
};

}  // namespace ensemble
