// The audio callback neither allocates, frees nor locks, on any of its paths. The
// whole program's allocator and lock functions count the calls the test thread
// makes while the offline host runs one block; every other moment and thread is
// free to allocate (publishing a set, the worker, the test's own bookkeeping).
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../audio_fixture.hpp"
#include "call_counter.hpp"
#include "ensemble/sound/capture.hpp"
#include "host/song_position.hpp"

namespace trevola::testing {
namespace {

using namespace ensemble;

// Keeps the compiler from removing an allocation paired with its release.
void* volatile sink;

// The counters see what they should: otherwise a silent callback would prove nothing.
TEST(CallCounter, SeesAllocationsReleasesAndLocksOfTheWatchingThreadOnly) {
    std::mutex m;
    startWatching();
    auto* p = new std::vector<int>(100);  // two allocations
    sink = p;
    delete p;
    { std::lock_guard<std::mutex> lock(m); }
    sink = malloc(10);
    free(sink);
    const CallCounts counts = stopWatching();
    EXPECT_GE(counts.allocations, 3u);
    EXPECT_GE(counts.releases, 3u);
    EXPECT_EQ(counts.locks, 1u);

    // Another thread allocates and locks while this one watches, idle.
    std::atomic<int> step{0};
    std::thread other([&] {
        while (step.load() != 1) {}
        delete new int(3);
        { std::lock_guard<std::mutex> lock(m); }
        step.store(2);
    });
    startWatching();
    step.store(1);
    while (step.load() != 2) {}
    EXPECT_EQ(stopWatching().total(), 0u);
    other.join();
}

class Realtime : public AudioTest {
protected:
    // The worker waits for this lock, so a finished recording stays where it is
    // until the test hands it over; the callback never takes it.
    std::unique_lock<std::mutex> workerHeld{ws().mutex};
    CallCounts seen;
    size_t blocks = 0;

    // One block under watch; what the callback did is added to `seen`.
    void block(uint32_t frames = 512, std::vector<DISTRHO::MidiEvent> events = {}) {
        startWatching();
        host.run(left.data(), right.data(), frames, events.data(), uint32_t(events.size()));
        const CallCounts c = stopWatching();
        seen.allocations += c.allocations;
        seen.releases += c.releases;
        seen.locks += c.locks;
        seen.tries += c.tries;
        ++blocks;
    }
    void blocksFor(size_t count) {
        for (size_t i = 0; i < count; ++i) block();
    }
    void handOver() {
        ws().requests.drop(trevola::Request::Capture);
        ws().captureBusy.store(false);
    }
    void expectClean(const char* phase) {
        EXPECT_EQ(seen.allocations, 0u) << phase;
        EXPECT_EQ(seen.releases, 0u) << phase;
        EXPECT_EQ(seen.locks, 0u) << phase;
        EXPECT_EQ(seen.tries, 0u) << phase;
    }
};

std::shared_ptr<const Audio> someDrums() {
    auto a = std::make_shared<Audio>();
    a->sampleRate = 44100;
    for (int i = 0; i < 44100; ++i) {
        a->samples.push_back(i % 100 < 5 ? 0.8f : 0.0f);
        a->samples.push_back(i % 200 < 5 ? -0.8f : 0.0f);
    }
    return a;
}

TEST_F(Realtime, NoAllocationReleaseOrLockOnAnyPath) {
    static const uint8_t longNote[] = {0x90, 50, 90, 0, 0, 0};
    DISTRHO::MidiEvent ext = midi(3, {0xF0, 0, 0});
    ext.size = 6;
    ext.dataExt = longNote;

    set(kTempo, 240);
    set(kDrumsLevel, 0);
    std::vector<Note> notes;
    for (int i = 0; i < 8; ++i) notes.push_back(note(i * 0.5, 0.75, 60 + i));
    ws().publish(makeSet(notes, 4, someDrums(), 4));

    // Keyboard: 65 notes (the last steals), note-offs, a long event, CC 120 and 123.
    std::vector<DISTRHO::MidiEvent> many;
    for (uint8_t i = 0; i < 65; ++i) many.push_back(noteOn(i, uint8_t(30 + i), 100, i % 16));
    block(512, many);
    block(512, {noteOff(5, 30), noteOff(6, 31, 1), ext, midi(7, {0x90, 40, 0})});
    block(512, {midi(10, {0xB0, 123, 0}), midi(20, {0xB3, 120, 0}), midi(30, {0xE0, 0, 64})});
    expectClean("keyboard");

    // Playback start, several wraps of a 4-beat loop at 240 BPM, drums throughout.
    set(kPlay, 1);
    blocksFor(200);
    EXPECT_EQ(param(kPlay), 1.0f);
    expectClean("playback and wrap");

    // A new set arrives mid-playback, a proposal is chosen, a rewind, offset drums.
    ws().publish(makeSet({note(0, 16, 72)}, 16, someDrums(), 8));
    block();
    EXPECT_LT(param(kPosition), 1.0f);
    ws().dirty.store(false);
    set(kVariation, 3);
    set(kPlay, 1);
    blocksFor(5);
    ws().rewindRequest.store(0.0f);
    blocksFor(5);
    expectClean("new set, proposal, rewind");

    // A pass without loop ends and switches play off, reported to the host.
    set(kLoop, 0);
    host.clearRequests();
    blocksFor(400);  // 16.15 beats at 240 BPM
    EXPECT_EQ(param(kPlay), 0.0f);
    EXPECT_TRUE(requested(kPlay, 0));
    expectClean("end of pass");

    // Recording: arming with the host's tempo, stored events, stop, refused re-arm.
    DISTRHO::TimePosition position{};
    position.bbt.valid = true;
    position.bbt.beatsPerMinute = 133;
    host.setTimePosition(position);
    set(kRecord, 1);
    block(512, {noteOn(10, 64), noteOff(400, 64)});
    block(512, {noteOn(10, 65)});
    EXPECT_EQ(param(kTempo), 133.0f);
    set(kRecord, 0);
    block();
    EXPECT_TRUE(ws().requests.has(trevola::Request::Capture));
    set(kRecord, 1);
    host.clearRequests();
    block();
    EXPECT_TRUE(requested(kRecord, 0));
    expectClean("recording");

    // The event limit, then the time limit.
    handOver();
    set(kRecord, 1);
    for (int b = 0; b < 40; ++b) {
        std::vector<DISTRHO::MidiEvent> burst;
        for (uint32_t i = 0; i < 256; ++i) burst.push_back(i % 2 ? noteOff(2 * i, 70) : noteOn(2 * i, 70));
        block(512, burst);
    }
    set(kRecord, 0);
    block();
    handOver();  // read outside the watch: the notice says the buffer was full
    EXPECT_EQ(host.plugin().captureRecorder().phrase().notice, "Grabacion limitada a 60 segundos / 8192 eventos. ");
    set(kRecord, 1);
    host.clearRequests();
    blocksFor(60 * 48000 / 512 + 2);
    EXPECT_TRUE(requested(kRecord, 0));
    EXPECT_TRUE(ws().requests.has(trevola::Request::Capture));
    expectClean("recording limits");

    // Bypass with everything sounding; bypass ends a recording too.
    handOver();
    set(kLoop, 1);
    set(kRecord, 1);
    set(kPlay, 1);
    block(512, many);
    set(kBypass, 1);
    blocksFor(3);
    EXPECT_TRUE(ws().requests.has(trevola::Request::Capture));
    set(kBypass, 0);
    block(0);
    blocksFor(3);
    expectClean("bypass");

    // Following the song with the notes out as MIDI only: the song's tempo taken (and
    // its rebuild asked for), rolling, a relocation, the phrase's wraps, a host that
    // takes few messages a block, then the song stopping.
    set(kLoop, 1);
    set(kHostSync, 1);
    set(kMidiOnly, 1);
    ws().dirty.store(false);
    ws().publish(makeSet(notes, 4, someDrums(), 4));
    host.clearMidiOut();
    double songBeat = 9.0;  // bar 3, beat 2
    double bpm = 128.0;
    for (const double next : {128.0, 128.0, 96.0, 300.0, 128.0}) {
        bpm = next;
        for (int b = 0; b < 100; ++b) {
            host.setTimePosition(trevola::songPosition(songBeat, true, bpm, 48000.0));
            block();
            songBeat += 512 * bpm / 60.0 / 48000.0;
        }
        songBeat = std::fmod(songBeat, 4.0);  // the host jumps back to the song's first bar
        host.limitMidiOut(bpm == 300.0 ? 1 : 0);
    }
    EXPECT_TRUE(ws().requests.has(trevola::Request::HostTempo));
    host.setTimePosition(trevola::songPosition(songBeat, false, bpm, 48000.0));
    blocksFor(3);
    EXPECT_GT(host.midiOut().size(), 20u);
    expectClean("following the song, notes out");

    EXPECT_GT(blocks, 6000u);
}

}  // namespace
}  // namespace trevola::testing
