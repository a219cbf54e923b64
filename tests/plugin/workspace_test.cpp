#include "plugin/workspace.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "plugin_fixture.hpp"

namespace trevola::testing {
namespace {

using ensemble::ProposalSet;

// A set whose life can be watched from outside: it owns the only share of its
// audio, so the weak pointer expires exactly when the set is deleted, or kept as
// the worker's spare, which lets go of its drums.
struct WatchedSet {
    ProposalSet* set;
    std::weak_ptr<const ensemble::Audio> alive;
};

WatchedSet makeSet() {
    auto* set = new ProposalSet;
    auto audio = std::make_shared<ensemble::Audio>();
    set->drums.audio = audio;
    return {set, audio};
}

TEST(Workspace, NewPluginStartsEmpty) {
    OfflineHost host;
    Workspace& ws = host.plugin().workspace();
    std::lock_guard<std::mutex> lock(ws.mutex);
    EXPECT_TRUE(ws.dirty.load());
    EXPECT_EQ(ws.status.load(), kStatusEmpty);
    EXPECT_TRUE(ws.phrase.notes.empty());
    EXPECT_EQ(ws.phrase.tempo, 100.0);
    EXPECT_EQ(ws.phrase.numerator, 4);
    EXPECT_EQ(ws.phrase.denominator, 4);
    EXPECT_EQ(ws.drums.audio, nullptr);
    EXPECT_TRUE(ws.drums.hits.empty());
    EXPECT_TRUE(ws.locks.empty());
    EXPECT_EQ(ws.published.load(), nullptr);
    EXPECT_EQ(ws.rewindRequest.load(), -1.0f);
    EXPECT_TRUE(host.plugin().workerRunning());
}

TEST(Workspace, SnapshotCopiesParametersLocksPhraseAndSharesAudio) {
    Workspace ws;
    ws.params[ensemble::kTempo].store(133.0f);
    ws.locks = {2, 5};
    ws.phrase.notes.push_back({1.0, 0.5, 60, 90, 0, 7, 0});
    auto audio = std::make_shared<ensemble::Audio>();
    ws.drums.audio = audio;
    ws.generation.store(41);
    const Snapshot s = ws.takeSnapshot();
    EXPECT_EQ(s.settings[ensemble::kTempo], 133.0f);
    EXPECT_EQ(s.settings[ensemble::kStrength], 75.0f);
    EXPECT_EQ(s.settings.locks, (ensemble::LockSet{2, 5}));
    EXPECT_EQ(s.phrase.notes, ws.phrase.notes);
    EXPECT_EQ(s.drums.audio.get(), audio.get());
    EXPECT_EQ(s.generation, 41);
}

// The audio thread keeps announcing the first set while three are published:
// the first must survive, the second go at once, and the first go later.
TEST(Workspace, HazardSlotKeepsTheSetInUseAlive) {
    Workspace ws;
    WatchedSet first = makeSet(), second = makeSet(), third = makeSet();
    std::lock_guard<std::mutex> lock(ws.mutex);

    ws.publish(first.set);
    ASSERT_EQ(ws.announceInUse(), first.set);
    ws.publish(second.set);
    ws.publish(third.set);
    EXPECT_FALSE(first.alive.expired());
    EXPECT_TRUE(second.alive.expired());
    EXPECT_FALSE(third.alive.expired());
    EXPECT_EQ(ws.retired.size(), 1u);

    ws.purgeRetired();  // the audio thread still uses it
    EXPECT_FALSE(first.alive.expired());

    EXPECT_EQ(ws.announceInUse(), third.set);
    ws.purgeRetired();
    EXPECT_TRUE(first.alive.expired());
    EXPECT_TRUE(ws.retired.empty());
}

// The worker builds each set in the storage of one the audio thread has let go of,
// never in one it may still be playing, and the spare keeps no drums alive.
TEST(Workspace, SetsAreBuiltInTheStorageOfOneNoLongerPlayed) {
    Workspace ws;
    std::lock_guard<std::mutex> lock(ws.mutex);
    const ensemble::Settings settings = ensemble::defaultSettings();
    ensemble::Phrase melody;
    for (int i = 0; i < 64; ++i) melody.notes.push_back(ensemble::Note{i * 0.5, 0.25, 60 + i % 12, 100, 0, uint32_t(i), 0});
    ensemble::DrumLoop drums;
    auto audio = std::make_shared<ensemble::Audio>();
    drums.audio = audio;

    ProposalSet* first = ws.buildSet(melody, settings, drums, {}).release();
    ws.publish(first);
    ASSERT_EQ(ws.announceInUse(), first);
    ProposalSet* second = ws.buildSet(melody, settings, drums, {}).release();
    ws.publish(second);  // the first still plays
    ProposalSet* third = ws.buildSet(melody, settings, {}, {}).release();
    EXPECT_NE(third, first);
    ASSERT_EQ(ws.announceInUse(), second);
    ws.publish(third);  // the first is let go of and becomes the spare
    ASSERT_EQ(ws.spare.get(), first);
    EXPECT_EQ(first->drums.audio, nullptr);

    melody.notes.resize(10);
    std::unique_ptr<ProposalSet> fourth = ws.buildSet(melody, settings, drums, {});
    EXPECT_EQ(fourth.get(), first);
    EXPECT_EQ(ws.spare, nullptr);
    EXPECT_TRUE(fourth->phrases[0].notes == melody.notes);
    EXPECT_EQ(fourth->events[0].size(), 20u);
    EXPECT_EQ(fourth->drums.audio, audio);

    // A refused build leaves its storage as the spare, holding no drums.
    ensemble::Settings oneBar = settings;
    oneBar.values[ensemble::kBars] = 1.0f;
    drums.hits = {ensemble::Hit{100.0, 1.0f, 0}};
    EXPECT_THROW(ws.buildSet(melody, oneBar, drums, {}), std::runtime_error);
    ASSERT_NE(ws.spare, nullptr);
    EXPECT_EQ(ws.spare->drums.audio, nullptr);
}

TEST(Workspace, DestructionFreesPublishedAndRetiredSets) {
    WatchedSet a = makeSet(), b = makeSet();
    {
        Workspace ws;
        std::lock_guard<std::mutex> lock(ws.mutex);
        ws.publish(a.set);
        ws.announceInUse();
        ws.publish(b.set);
        ASSERT_FALSE(a.alive.expired());
    }
    EXPECT_TRUE(a.alive.expired());
    EXPECT_TRUE(b.alive.expired());
}

// Real threads: an audio thread announcing and reading sets while a worker
// publishes hundreds of them. A set deleted while announced would drop its audio.
TEST(Workspace, HazardSlotUnderRealThreads) {
    Workspace ws;
    std::mutex watchMutex;
    std::map<const ProposalSet*, std::weak_ptr<const ensemble::Audio>> watch;
    std::atomic<bool> done{false};
    std::atomic<int> violations{0}, blocks{0};

    std::thread audio([&] {
        while (!done.load()) {
            const ProposalSet* p = ws.announceInUse();
            if (p == nullptr) continue;
            std::weak_ptr<const ensemble::Audio> alive;
            {
                std::lock_guard<std::mutex> lock(watchMutex);
                alive = watch[p];
            }
            // Hold the set for a while, as a block of audio would.
            for (int i = 0; i < 200; ++i)
                if (alive.expired() || p->loopBeats != 4.0) violations.fetch_add(1);
            blocks.fetch_add(1);
        }
    });

    for (int i = 0; i < 500; ++i) {
        WatchedSet s = makeSet();
        {
            std::lock_guard<std::mutex> lock(watchMutex);
            watch[s.set] = s.alive;
        }
        std::lock_guard<std::mutex> lock(ws.mutex);
        ws.publish(s.set);
        if (i % 50 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    while (blocks.load() < 100) std::this_thread::yield();
    done.store(true);
    audio.join();
    EXPECT_EQ(violations.load(), 0);
    std::lock_guard<std::mutex> lock(ws.mutex);
    EXPECT_LE(ws.retired.size(), 1u) << "only the announced set may wait";
}

TEST(Workspace, StoppingPlaybackReportsOnlyARealChange) {
    Workspace ws;
    ws.stopPlayback();
    EXPECT_EQ(ws.pendingHostUpdates.load(), 0u);
    ws.params[ensemble::kPlay].store(-0.0f);  // negative zero counts as off
    ws.stopPlayback();
    EXPECT_EQ(ws.pendingHostUpdates.load(), 0u);
    ws.params[ensemble::kPlay].store(1.0f);
    ws.stopPlayback();
    EXPECT_EQ(ws.params[ensemble::kPlay].load(), 0.0f);
    EXPECT_EQ(ws.pendingHostUpdates.load(), uint64_t{1} << ensemble::kPlay);
}

TEST(Workspace, DestroyingThePluginStopsTheWorkerPromptly) {
    const auto start = std::chrono::steady_clock::now();
    { OfflineHost host; }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

}  // namespace
}  // namespace trevola::testing
