// The working state one plug-in instance shares between the host's threads, the
// editor, the worker and the audio thread.
//
// One mutex guards the plain fields; everything the audio thread touches is a
// lock-free atomic. Proposal sets are reached by the audio thread through a
// single-reader hazard slot (`inUse`), so the worker frees a replaced set only
// once the audio thread has moved on.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ensemble/parameter_table.hpp"
#include "ensemble/proposals/proposal_set.hpp"
#include "ensemble/records.hpp"
#include "ensemble/texts/hit_edits_text.hpp"
#include "plugin/worker_requests.hpp"

namespace trevola {

// Status codes of the `status` output parameter.
using ensemble::StatusCode;
using ensemble::kStatusEmpty;
using ensemble::kStatusInstalled;
using ensemble::kStatusWaiting;
using ensemble::kStatusCurrent;
using ensemble::kStatusExportWaiting;
using ensemble::kStatusExported;
using ensemble::kStatusFailed;

// What a job works with, copied under the lock at its start.
struct Snapshot {
    ensemble::Settings settings;
    ensemble::Phrase phrase;
    ensemble::DrumLoop drums;  // shares the audio; its hits as detected
    ensemble::HitEdits hitEdits;
    int32_t generation = 0;
};

struct Workspace {
    Workspace();
    ~Workspace();  // the worker must have been stopped; frees every set
    Workspace(const Workspace&) = delete;
    Workspace& operator=(const Workspace&) = delete;

    std::array<std::atomic<float>, ensemble::kParameterCount> params;
    std::atomic<uint64_t> pendingHostUpdates{0};
    // Audio blocks run so far: the editor reads whether the host processes at all.
    std::atomic<uint64_t> blocksRun{0};
    std::atomic<bool> dirty{true};
    std::atomic<int32_t> generation{0};
    std::atomic<ensemble::ProposalSet*> published{nullptr};  // written under the lock
    std::atomic<ensemble::ProposalSet*> inUse{nullptr};      // the audio thread's hazard slot
    std::vector<ensemble::ProposalSet*> retired;              // lock
    // The worker's alone: the builder keeps its working memory from one set to the
    // next, and `spare` is a retired set the audio thread has let go of, whose storage
    // the next build reuses instead of touching fresh pages.
    ensemble::ProposalSetBuilder builder;
    std::unique_ptr<ensemble::ProposalSet> spare;
    std::mutex mutex;
    std::condition_variable wake;

    // Guarded by `mutex`.
    ensemble::Phrase phrase;
    // The hits as the detector found them: the musician's corrections (`hitEdits`) are
    // applied wherever hits are used, so that hits found again are corrected the same way.
    ensemble::DrumLoop drums;
    ensemble::HitEdits hitEdits;
    std::string drumsPath;
    std::string sourcePath;
    std::string statusText;
    std::string exportPath;
    ensemble::LockSet locks;
    int32_t exportMode = 0;
    uint64_t publications = 0;  // sets published so far: names the current one for good
    bool jobRunning = false;  // the worker has taken a job and not yet finished it
    // A host hands back the melody file's path together with a stored melody, and that
    // path must not read the file again: when a notes value last replaced the melody,
    // when a source value last came, and whether the restored melody's path is still
    // to come (it is not when it came just before the melody).
    std::chrono::steady_clock::time_point melodyRestoredAt{};
    std::chrono::steady_clock::time_point sourceSetAt{};
    bool restoredPathDue = false;
    // Why the drums at `drumsPath` could not be read (the reader's message), until a
    // new path comes or they load: a reopened project says so.
    std::string drumsFailure;
    // A reopened project hands back its melody ("notes") and its drum path ("drums") in
    // an order of the host's own. Which of the two has come without the other so far:
    // the rebuild a restored melody asks for has to follow the drums of its project.
    enum class RestoreHalf { None, Melody, Drums } unpairedRestore = RestoreHalf::None;

    // A host restoring a project hands back its states first and its parameter values
    // after them: an LV2 host sets its control ports, which the plug-in reads only at
    // the next audio block, long after the worker has rebuilt the proposals with the
    // values it had. Until that block, a change of a parameter that shapes the proposals
    // is the project's own value, and the rebuild runs again with it instead of leaving
    // the restored proposals pending. Lock-free: the audio thread closes it.
    std::atomic<bool> restoreAwaitsBlock{false};
    std::atomic<int64_t> restoreOpenedAt{0};  // steady clock, in its own ticks

    std::atomic<int32_t> status{kStatusEmpty};
    RequestSet requests;  // raised under the lock, except `Capture` by the audio thread
    std::atomic<bool> captureBusy{false};
    std::atomic<float> rewindRequest{-1.0f};
    // The plug-in follows the song and the host reports its tempo: `tempo` is the
    // host's, whatever else sets it. Written by the audio thread.
    std::atomic<bool> tempoFromHost{false};

    // --- Operations; the comment says which thread and whether the lock is held.

    // Any thread, lock held: the copies a job starts from.
    Snapshot takeSnapshot() const;

    // Any thread, lock held: the parameter values, one at a time, and the lock set.
    ensemble::Settings settings() const;

    // Worker, lock held: makes `set` the current one and frees what it can.
    void publish(ensemble::ProposalSet* set);

    // Worker (or destructor), lock held: frees retired sets the audio thread no longer
    // uses, keeping one as the spare.
    void purgeRetired();

    // Worker, with or without the lock: buildProposalSet's set from `drums` with its hits
    // corrected by `hitEdits`, in the spare's storage when there is one. Throws what
    // buildProposalSet throws.
    std::unique_ptr<ensemble::ProposalSet> buildSet(const ensemble::Phrase& phrase,
                                                    const ensemble::Settings& settings,
                                                    const ensemble::DrumLoop& drums,
                                                    const ensemble::HitEdits& hitEdits);

    // Audio thread, once per block: the set to use until the block ends (or null).
    const ensemble::ProposalSet* announceInUse();

    // Any thread, no lock needed: switches `play` off and asks the host to show it.
    void stopPlayback();

    // Any thread: switches a parameter off and flags a host update if it was on.
    void switchOff(uint32_t index);

    // State thread, lock held: a project's melody has come back.
    void openRestoreWindow();
    // Audio thread, at the start of each block, once the host's values for it are in;
    // state thread, at a command only a user gives (an import, GENERAR, an export, an
    // action), which no host sends while restoring.
    void closeRestoreWindow() { restoreAwaitsBlock.store(false); }
    // Any thread, lock-free: whether a parameter change belongs to the restore. For a
    // host that runs no block (its engine stopped) and a user who only turns knobs, it
    // closes after a while.
    bool inRestoreWindow() const;
};

}  // namespace trevola
