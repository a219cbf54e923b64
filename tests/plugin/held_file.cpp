/*
 * A one-place gate between a test and the thread that reads a file: the test stores the file's
 * device and inode, and the wrapped fstat, while armed, compares each successful result with them
 * and sleeps until the test disarms it. One mutex guards all of this state, which lives in a
 * single function-local static.
 */
#include "held_file.hpp"

#include <sys/stat.h>

#include <condition_variable>
#include <mutex>

extern "C" int __real_fstat(int fd, struct stat* st);

namespace trevola::testing {
namespace {

struct Hold {
    std::mutex mutex;
    std::condition_variable changed;
    bool armed = false;
    bool waiting = false;
    dev_t device = 0;
    ino_t inode = 0;
};

Hold& hold() {
    static Hold h;
    return h;
}

}  // namespace

void holdNextOpening(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return;
    std::lock_guard<std::mutex> lock(hold().mutex);
    hold().armed = true;
    hold().waiting = false;
    hold().device = st.st_dev;
    hold().inode = st.st_ino;
}

bool readerIsHeld() {
    std::lock_guard<std::mutex> lock(hold().mutex);
    return hold().waiting;
}

void letGo() {
    std::lock_guard<std::mutex> lock(hold().mutex);
    hold().armed = false;
    hold().changed.notify_all();
}

}  // namespace trevola::testing

extern "C" int __wrap_fstat(int fd, struct stat* st) {
    using trevola::testing::hold;
    const int result = __real_fstat(fd, st);
    if (result == 0) {
        std::unique_lock<std::mutex> lock(hold().mutex);
        if (hold().armed && st->st_dev == hold().device && st->st_ino == hold().inode) {
            hold().waiting = true;
            // Waiting releases the mutex, so readerIsHeld and letGo can still take it; testing
            // armed covers spurious wakeups.
            hold().changed.wait(lock, [] { return !hold().armed; });
            hold().waiting = false;
        }
    }
    return result;
}
