// A named pipe for tests of code that must never wait on one, and a way to run such
// code with a deadline: a call that blocks makes the test fail instead of hanging it.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>

namespace pipefixture {

class NamedPipe {
public:
    explicit NamedPipe(std::string path) : path_(std::move(path)) { made_ = ::mkfifo(path_.c_str(), 0600) == 0; }
    ~NamedPipe() { ::unlink(path_.c_str()); }
    NamedPipe(const NamedPipe&) = delete;
    NamedPipe& operator=(const NamedPipe&) = delete;

    bool made() const { return made_; }
    const std::string& path() const { return path_; }

    // Opens and closes the writing end, so that a reader waiting in open, or in a read
    // with no writer yet, sees the end of the pipe and returns.
    void release() const {
        const int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) ::close(fd);
    }

private:
    std::string path_;
    bool made_ = false;
};

// Runs `call` on a thread of its own. True when it returned within `deadline`; otherwise
// the pipe is released until the call returns, and the answer is false.
inline bool returnsWithin(std::chrono::milliseconds deadline, const NamedPipe& pipe, std::function<void()> call) {
    std::packaged_task<void()> task(std::move(call));
    std::future<void> done = task.get_future();
    std::thread runner(std::move(task));
    const bool inTime = done.wait_for(deadline) == std::future_status::ready;
    while (done.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) pipe.release();
    runner.join();
    return inTime;
}

}  // namespace pipefixture
