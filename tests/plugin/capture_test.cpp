// Recording a melody from the MIDI input: arming, the host's tempo, the limits, the
// hand-over flags and activation. Most tests hold the workspace lock so that the
// worker cannot take the recording away while the test looks at it; the audio
// callback never takes that lock, so blocks still run.
#include <gtest/gtest.h>

#include <mutex>
#include <stdexcept>

#include "audio_fixture.hpp"

namespace trevola::testing {
namespace {

using namespace ensemble;

const char kLimited[] = "Grabacion limitada a 60 segundos / 8192 eventos. ";
const char kNoNotes[] = "No se recibieron notas MIDI. Usa un controlador o importa .mid.";

class Capture : public AudioTest {
protected:
    std::unique_lock<std::mutex> workerHeld{ws().mutex};

    Phrase captured() { return host.plugin().captureRecorder().phrase(); }
    bool ready() { return ws().requests.has(trevola::Request::Capture); }
    bool busy() { return ws().captureBusy.load(); }

    void hostTempo(double bpm, bool valid = true) {
        DISTRHO::TimePosition position{};
        position.bbt.valid = valid;
        position.bbt.beatsPerMinute = bpm;
        host.setTimePosition(position);
    }
    // What the worker does with a finished recording, without converting it.
    void handOver() {
        trevola::Request taken;
        ASSERT_TRUE(ws().requests.take(taken) && taken == trevola::Request::Capture);
        ws().captureBusy.store(false);
    }
};

TEST_F(Capture, NoteTimedFromArmingAtTheHostsTempo) {
    hostTempo(120);
    set(kRecord, 1);
    host.clearRequests();
    render(60000, {noteOn(24000, 60, 90), noteOff(48000, 60)});
    EXPECT_EQ(param(kTempo), 120.0f);
    EXPECT_TRUE(requested(kTempo, 120));
    EXPECT_TRUE(busy());
    EXPECT_FALSE(ready());  // still recording

    set(kRecord, 0);
    render(512);
    EXPECT_TRUE(ready());
    EXPECT_TRUE(busy());
    const Phrase p = captured();
    ASSERT_EQ(p.notes.size(), 1u);
    EXPECT_NEAR(p.notes[0].start, 1.0, 1e-9);
    EXPECT_NEAR(p.notes[0].length, 1.0, 1e-9);
    EXPECT_EQ(p.notes[0].velocity, 90);
    EXPECT_EQ(p.tempo, 120.0);
    EXPECT_EQ(p.notice, "");
}

TEST_F(Capture, HostTempoTakenOnceWhenArmed) {
    struct Case {
        double host;
        bool valid;
        float tempo;
        bool reported;
    };
    const Case cases[] = {{87.5, true, 87.5f, true}, {300, true, 240, true}, {10, true, 30, true},
                          {30, true, 30, false}, {150, false, 30, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        hostTempo(c.host, c.valid);
        host.clearRequests();
        set(kRecord, 1);
        render(512, {noteOn(0, 60)});
        hostTempo(200);  // later changes of the host are not followed
        render(512);
        EXPECT_EQ(param(kTempo), c.tempo);
        EXPECT_EQ(requested(kTempo, c.tempo), c.reported);
        set(kRecord, 0);
        render(512);
        EXPECT_EQ(captured().tempo, double(c.tempo));
        handOver();
    }
}

TEST_F(Capture, StoppingClosesHeldNotesAndBypassStopsToo) {
    set(kRecord, 1);
    render(48000, {noteOn(4800, 64), midi(100, {0xB0, 64, 127})});
    set(kBypass, 1);  // ends the recording and hands it over
    render(512);
    EXPECT_TRUE(ready());
    EXPECT_EQ(param(kRecord), 1.0f);
    const Phrase p = captured();
    ASSERT_EQ(p.notes.size(), 1u);
    EXPECT_NEAR(p.notes[0].start, 0.1 * 100 / 60, 1e-9);
    EXPECT_NEAR(p.notes[0].length, 0.9 * 100 / 60, 1e-9);  // held until the block that stopped it
}

TEST_F(Capture, ArmingIsRefusedWhileThePreviousRecordingWaits) {
    set(kRecord, 1);
    render(4800, {noteOn(0, 60), noteOff(2400, 60)});
    set(kRecord, 0);
    render(512);
    ASSERT_TRUE(ready());

    set(kRecord, 1);
    host.clearRequests();
    render(4800, {noteOn(0, 72)});
    EXPECT_EQ(param(kRecord), 0.0f);
    EXPECT_TRUE(requested(kRecord, 0));
    EXPECT_TRUE(ready());
    ASSERT_EQ(captured().notes.size(), 1u);
    EXPECT_EQ(captured().notes[0].pitch, 60);  // the waiting recording is untouched

    handOver();  // the worker is done with it
    set(kRecord, 1);
    render(4800, {noteOn(0, 72)});
    EXPECT_EQ(param(kRecord), 1.0f);
    EXPECT_TRUE(busy());
    set(kRecord, 0);
    render(512);
    EXPECT_EQ(captured().notes[0].pitch, 72);
}

TEST_F(Capture, SixtySecondsEndTheRecordingByItself) {
    set(kRecord, 1);
    host.clearRequests();
    // The first short block moves the 60 s mark into the middle of a later block.
    render(256);
    const size_t limit = 60 * 48000;
    render(limit + 1000 - 256, {noteOn(48000 - 256, 60), noteOn(limit + 100 - 256, 62)});
    EXPECT_EQ(param(kRecord), 0.0f);
    EXPECT_TRUE(requested(kRecord, 0));
    EXPECT_TRUE(ready());
    const Phrase p = captured();
    ASSERT_EQ(p.notes.size(), 1u);  // the note after the limit was not stored
    EXPECT_EQ(p.notes[0].pitch, 60);
    EXPECT_NEAR(p.notes[0].length, 59.0 * 100 / 60, 1e-4);  // to a sample
    EXPECT_EQ(p.notice, kLimited);
    // The keyboard still sounds; only the recording ended.
    EXPECT_FALSE(silent(outLeft.size() - 100, outLeft.size()));
}

TEST_F(Capture, EventLimitDropsTheRestButKeepsRecording) {
    std::vector<DISTRHO::MidiEvent> events;
    for (uint32_t i = 0; i < 100; ++i) events.push_back(midi(i, {0xB0, 64, 0}));  // never stored
    for (uint32_t i = 0; i < kCaptureCapacity / 2; ++i) {
        events.push_back(noteOn(200 + 8 * i, uint8_t(40 + i % 40)));
        events.push_back(noteOff(204 + 8 * i, uint8_t(40 + i % 40)));
    }
    events.push_back(noteOn(200 + 8 * kCaptureCapacity / 2 + 10, 100));  // the 8193rd
    set(kRecord, 1);
    render(48000, events);
    EXPECT_FALSE(ready());
    EXPECT_EQ(param(kRecord), 1.0f);
    set(kRecord, 0);
    render(512);
    const Phrase p = captured();
    EXPECT_EQ(p.notes.size(), kCaptureCapacity / 2);
    EXPECT_EQ(p.notice, kLimited);
}

TEST_F(Capture, ActivationDropsTheRecordingAndRecordingCanBeArmedAgain) {
    set(kRecord, 1);
    render(4800, {noteOn(0, 60)});
    ASSERT_TRUE(busy());
    host.deactivate();
    host.clearRequests();
    host.activate();
    render(512);
    EXPECT_EQ(param(kRecord), 0.0f);
    EXPECT_TRUE(requested(kRecord, 0));
    EXPECT_FALSE(ready());  // dropped, not handed over
    EXPECT_FALSE(busy());   // nothing waits for the worker

    set(kRecord, 1);
    render(512);
    EXPECT_EQ(param(kRecord), 1.0f);
    EXPECT_TRUE(busy());

    // A recording that already waits for the worker stays the worker's.
    set(kRecord, 0);
    render(512);
    host.deactivate();
    host.activate();
    EXPECT_TRUE(ready());
    EXPECT_TRUE(busy());
}

// With the worker free: the recording becomes the melody, or a failure that frees
// the recorder all the same.
using CaptureHandOver = AudioTest;

TEST_F(CaptureHandOver, WorkerTurnsTheRecordingIntoTheMelody) {
    set(kRecord, 1);
    render(48000, {noteOn(0, 60, 80, 9), noteOff(100, 60, 9)});  // drums only
    set(kRecord, 0);
    render(512);
    ASSERT_TRUE(host.waitIdle());
    EXPECT_EQ(param(kStatus), 6.0f);
    {
        std::lock_guard<std::mutex> lock(ws().mutex);
        EXPECT_EQ(ws().statusText, kNoNotes);
    }
    EXPECT_FALSE(ws().captureBusy.load());

    set(kRecord, 1);
    render(48000, {noteOn(0, 67, 80), noteOff(24000, 67)});
    set(kRecord, 0);
    render(512);
    ASSERT_TRUE(host.waitIdle());
    EXPECT_FALSE(ws().captureBusy.load());
    std::lock_guard<std::mutex> lock(ws().mutex);
    EXPECT_EQ(ws().statusText, "Melodia lista. Carga drums y pulsa GENERAR. ");
    ASSERT_EQ(ws().phrase.notes.size(), 1u);
    EXPECT_EQ(ws().phrase.notes[0].pitch, 67);
    EXPECT_NEAR(ws().phrase.notes[0].length, 0.5 * 100 / 60, 1e-9);
}

}  // namespace
}  // namespace trevola::testing
