// The worker thread: everything slow happens here, one job at a time.
#include <chrono>

#include "plugin/TrevolaPlugin.hpp"

START_NAMESPACE_DISTRHO

namespace {
// The audio thread raises a finished recording without a notification, so the
// worker also looks on its own at this interval.
constexpr std::chrono::milliseconds kWorkerPoll{50};
}  // namespace

void TrevolaPlugin::workerLoop() {
    for (;;) {
        std::unique_lock<std::mutex> lock(ws.mutex);
        const auto deadline = std::chrono::steady_clock::now() + kWorkerPoll;
        while (!ws.stopWorker.load()) {
            if (ws.wake.wait_until(lock, deadline) == std::cv_status::timeout) break;
        }
        if (ws.stopWorker.load()) return;
    }
}

END_NAMESPACE_DISTRHO
