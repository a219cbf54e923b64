// Replaces the C allocator, the C++ allocation operators and the pthread lock
// functions of the whole program. Each replacement counts the call when the calling
// thread watches itself and passes it on to the C library.
#include "call_counter.hpp"

#include <dlfcn.h>
#include <pthread.h>
#include <semaphore.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <new>

extern "C" {
// The C library's own entry points behind malloc and free. Calling them by name needs no dlsym
// lookup, which could itself allocate and so call back into the malloc defined below.
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void __libc_free(void*);
}

namespace trevola::testing {
namespace {

// Thread-local and trivially constructible: reading them never allocates.
thread_local bool watching = false;
thread_local CallCounts counts;

// Reads the calling thread's own flag, so a thread that is not watching leaves no trace and no
// atomic operation is needed.
inline void countAllocation() {
    if (watching) ++counts.allocations;
}
inline void countRelease() {
    if (watching) ++counts.releases;
}
inline void countLock() {
    if (watching) ++counts.locks;
}
inline void countTry() {
    if (watching) ++counts.tries;
}

// The C library's own lock functions. They are looked up before main (and, should a
// lock be taken even earlier, on that first call), never while a thread watches.
using MutexFn = int (*)(pthread_mutex_t*);
using MutexTimedFn = int (*)(pthread_mutex_t*, const struct timespec*);
using MutexClockFn = int (*)(pthread_mutex_t*, clockid_t, const struct timespec*);
using RwFn = int (*)(pthread_rwlock_t*);
using SpinFn = int (*)(pthread_spinlock_t*);
using SemFn = int (*)(sem_t*);
using CondWaitFn = int (*)(pthread_cond_t*, pthread_mutex_t*);
using CondTimedFn = int (*)(pthread_cond_t*, pthread_mutex_t*, const struct timespec*);

// Returns the function cached in `slot`, looking it up first if the slot is still empty. RTLD_NEXT
// searches past the object holding this code; a plain lookup could find the replacement itself,
// which would then call itself forever. `version` matters only for that first lookup.
template <typename F>
F real(F& slot, const char* name, const char* version = nullptr) {
    if (slot == nullptr)
        slot = reinterpret_cast<F>(version ? dlvsym(RTLD_NEXT, name, version) : dlsym(RTLD_NEXT, name));
    return slot;
}

// Static storage makes these null before any constructor runs, so a lock taken very early finds an
// empty slot, not garbage.
MutexFn mutexLock, mutexTrylock;
MutexTimedFn mutexTimedlock;
MutexClockFn mutexClocklock;
RwFn rdlock, wrlock, tryrdlock, trywrlock;
SpinFn spinLock;
SemFn semWait;
CondWaitFn condWait;
CondTimedFn condTimedwait;

// 101 is the first priority open to programs, so this runs before constructors of default
// priority. Doing the lookups here keeps any allocation or lock inside dlsym out of a later count.
__attribute__((constructor(101))) void resolveLockFunctions() {
    real(mutexLock, "pthread_mutex_lock");
    real(mutexTrylock, "pthread_mutex_trylock");
    real(mutexTimedlock, "pthread_mutex_timedlock");
    real(mutexClocklock, "pthread_mutex_clocklock");
    real(rdlock, "pthread_rwlock_rdlock");
    real(wrlock, "pthread_rwlock_wrlock");
    real(tryrdlock, "pthread_rwlock_tryrdlock");
    real(trywrlock, "pthread_rwlock_trywrlock");
    real(spinLock, "pthread_spin_lock");
    real(semWait, "sem_wait");
    // glibc can carry more than one version of the condition functions, with different ideas of
    // what pthread_cond_t holds. Naming the version avoids getting the older one for a condition
    // variable laid out for the newer.
    real(condWait, "pthread_cond_wait", "GLIBC_2.3.2");
    real(condTimedwait, "pthread_cond_timedwait", "GLIBC_2.3.2");
}

}  // namespace

void startWatching() {
    // Starting again while already watching discards what was counted so far.
    counts = CallCounts{};
    watching = true;
}

CallCounts stopWatching() {
    watching = false;
    return counts;
}

}  // namespace trevola::testing

using trevola::testing::countAllocation;
using trevola::testing::countLock;
using trevola::testing::countTry;
using trevola::testing::countRelease;
using namespace trevola::testing;

extern "C" {

void* malloc(size_t size) {
    countAllocation();
    return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) {
    countAllocation();
    return __libc_calloc(count, size);
}
// One call counts as one allocation, even if the block shrinks, stays in place or moves; the old
// block's release is not counted.
void* realloc(void* p, size_t size) {
    countAllocation();
    return __libc_realloc(p, size);
}
void* memalign(size_t alignment, size_t size) {
    countAllocation();
    return __libc_memalign(alignment, size);
}
void* aligned_alloc(size_t alignment, size_t size) {
    countAllocation();
    return __libc_memalign(alignment, size);
}
int posix_memalign(void** out, size_t alignment, size_t size) {
    countAllocation();
    void* p = __libc_memalign(alignment, size);
    // The error comes back as the return value, and `*out` keeps its old value on failure.
    if (p == nullptr) return ENOMEM;
    *out = p;
    return 0;
}
// A call with a null pointer counts as a release too.
void free(void* p) {
    countRelease();
    __libc_free(p);
}

int pthread_mutex_lock(pthread_mutex_t* m) {
    countLock();
    return real(mutexLock, "pthread_mutex_lock")(m);
}
int pthread_mutex_trylock(pthread_mutex_t* m) {
    // Kept apart from `locks` because a trylock returns EBUSY at once instead of waiting.
    countTry();
    return real(mutexTrylock, "pthread_mutex_trylock")(m);
}
int pthread_mutex_timedlock(pthread_mutex_t* m, const struct timespec* t) {
    // Counted as a lock, not a try: it may block until the deadline.
    countLock();
    return real(mutexTimedlock, "pthread_mutex_timedlock")(m, t);
}
int pthread_mutex_clocklock(pthread_mutex_t* m, clockid_t c, const struct timespec* t) {
    countLock();
    return real(mutexClocklock, "pthread_mutex_clocklock")(m, c, t);
}
int pthread_rwlock_rdlock(pthread_rwlock_t* l) {
    countLock();
    return real(rdlock, "pthread_rwlock_rdlock")(l);
}
int pthread_rwlock_wrlock(pthread_rwlock_t* l) {
    countLock();
    return real(wrlock, "pthread_rwlock_wrlock")(l);
}
int pthread_rwlock_tryrdlock(pthread_rwlock_t* l) {
    countTry();
    return real(tryrdlock, "pthread_rwlock_tryrdlock")(l);
}
int pthread_rwlock_trywrlock(pthread_rwlock_t* l) {
    countTry();
    return real(trywrlock, "pthread_rwlock_trywrlock")(l);
}
int pthread_spin_lock(pthread_spinlock_t* l) {
    countLock();
    return real(spinLock, "pthread_spin_lock")(l);
}
int sem_wait(sem_t* s) {
    countLock();
    return real(semWait, "sem_wait")(s);
}
int pthread_cond_wait(pthread_cond_t* c, pthread_mutex_t* m) {
    countLock();
    // The version is repeated here in case this call comes before the slot is filled.
    return real(condWait, "pthread_cond_wait", "GLIBC_2.3.2")(c, m);
}
int pthread_cond_timedwait(pthread_cond_t* c, pthread_mutex_t* m, const struct timespec* t) {
    countLock();
    return real(condTimedwait, "pthread_cond_timedwait", "GLIBC_2.3.2")(c, m, t);
}

}  // extern "C"

// Every form of the C++ allocation operators, counted through malloc and free.
void* operator new(size_t size) {
    // malloc(0) may return null, which would look like a failure here, while new must give a
    // non-null pointer even for size 0. So a request for 0 bytes becomes malloc(1).
    if (void* p = malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void* operator new[](size_t size) { return operator new(size); }
// The nothrow forms hand malloc's null to the caller instead of throwing.
void* operator new(size_t size, const std::nothrow_t&) noexcept { return malloc(size == 0 ? 1 : size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return malloc(size == 0 ? 1 : size); }
void* operator new(size_t size, std::align_val_t a) {
    if (void* p = memalign(static_cast<size_t>(a), size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void* operator new[](size_t size, std::align_val_t a) { return operator new(size, a); }
void operator delete(void* p) noexcept { free(p); }
void operator delete[](void* p) noexcept { free(p); }
void operator delete(void* p, size_t) noexcept { free(p); }
void operator delete[](void* p, size_t) noexcept { free(p); }
// Memory from memalign goes back through plain free, so the aligned forms can ignore the
// alignment.
void operator delete(void* p, std::align_val_t) noexcept { free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { free(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { free(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { free(p); }
