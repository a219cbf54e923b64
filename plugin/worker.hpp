// The worker: everything slow happens on its thread, one job at a time, on a private
// snapshot of the workspace and without its lock. Results are installed under the
// lock only if nothing made them stale meanwhile.
#pragma once

#include <atomic>
#include <thread>

#include "ensemble/records.hpp"
#include "plugin/capture_recorder.hpp"
#include "plugin/workspace.hpp"

namespace trevola {

class Worker {
public:
    // Reads finished recordings from `recorder`.
    Worker(Workspace& workspace, const CaptureRecorder& recorder) : ws(workspace), recorder(recorder) {}
    ~Worker();  // stops the thread; a job in flight finishes first
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    // Starts the thread; throws when it cannot be started.
    void start();
    bool running() const { return thread.joinable(); }

    // No request waits and no job runs: what an offline host waits for.
    bool idle();

private:
    struct Job;
    void loop();
    bool takeJob(Job& job);
    void runJob(Job& job);
    bool stillCurrent(const Job& job) const;
    void retryIfStillWanted(const Job& job);
    void installMelody(const Job& job, ensemble::Phrase phrase);
    void captureJob(Job& job);
    void drumImportJob(Job& job);
    void suggestFor(const std::shared_ptr<const ensemble::Audio>& audio);
    void melodyImportJob(Job& job);
    void restoreJob(Job& job);
    void settleEmptyRestore(const Job& job, ensemble::DrumLoop* redetected);
    void generateJob(Job& job);
    void exportJob(Job& job);
    void hostTempoJob(Job& job);

    Workspace& ws;
    const CaptureRecorder& recorder;
    std::atomic<bool> stopping{false};
    std::thread thread;
};

}  // namespace trevola
