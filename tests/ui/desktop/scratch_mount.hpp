// A small file system of the test's own mounted over a folder, full or read-only: the
// states a user's cache can be in that no file mode gives when the tests run as root,
// which writes through every mode bit. It is mounted in a mount namespace of the
// calling thread's own, so that nothing of it outlives the test process, whatever
// happens to it. Where mounting is not permitted, ok() is false and why() says so:
// the test skips.
#pragma once

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace ensemble::testing {

class ScratchMount {
public:
    enum class State { full, readOnly };

    ScratchMount(const std::string& folder, State state) : at(folder) {
        std::filesystem::create_directories(folder);
        // Mounts of a private namespace stay out of everyone else's sight.
        if (::unshare(CLONE_NEWNS) != 0) {
            fail("unshare");
        } else if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            fail("private mounts");
        } else if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64k,mode=0700") != 0) {
            fail("mount");
        } else {
            mounted = true;
            if (state == State::full) {
                fill();
                ready = true;
            } else if (::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
                fail("read-only");
            } else {
                ready = true;
            }
        }
    }
    ~ScratchMount() {
        if (mounted) ::umount2(at.c_str(), MNT_DETACH);
    }
    ScratchMount(const ScratchMount&) = delete;
    ScratchMount& operator=(const ScratchMount&) = delete;

    bool ok() const { return ready; }
    const std::string& why() const { return reason; }
    // What is in it now, besides the file that fills it.
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(at))
            if (entry.path().filename() != kFiller) names.push_back(entry.path());
        return names;
    }

private:
    static constexpr const char* kFiller = "relleno";

    void fail(const char* step) { reason = std::string(step) + ": " + std::strerror(errno); }

    // Every block taken: the next write of any size fails for want of room.
    void fill() {
        const int fd = ::open((at + "/" + kFiller).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0) return;
        const std::vector<char> block(4096, 'x');
        while (::write(fd, block.data(), block.size()) > 0) {}
        while (::write(fd, block.data(), 1) > 0) {}
        ::close(fd);
    }

    std::string at;
    bool mounted = false, ready = false;
    std::string reason;
};

}  // namespace ensemble::testing
