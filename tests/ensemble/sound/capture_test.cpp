/*
 * Checks that phraseFromCapture turns a list of recorded note-ons and note-offs, timed in seconds,
 * into a Phrase whose notes are timed in beats. The tests build events with on and off and pass
 * them through convert, or through failure when an error message is expected. Between them they
 * fix how ons pair with offs, what happens to notes still held at the end, which events are
 * dropped, and when the phrase carries a notice.
 */
#include "ensemble/sound/capture.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace ensemble {
namespace {

const char* const kNoNotes = "No se recibieron notas MIDI. Usa un controlador o importa .mid.";
const char* const kLimited = "Grabacion limitada a 60 segundos / 8192 eventos. ";

CapturedEvent on(double t, uint32_t pitch, uint32_t velocity = 100, uint32_t channel = 0) {
    return CapturedEvent{t, pitch, velocity, channel, 1};
}
CapturedEvent off(double t, uint32_t pitch, uint32_t channel = 0) { return CapturedEvent{t, pitch, 0, channel, 0}; }

// An empty vector passes a count of 0 with a pointer that may be null, so the converter must not
// read through it.
Phrase convert(const std::vector<CapturedEvent>& e, double length, double tempo = 120.0, bool limited = false) {
    return phraseFromCapture(e.data(), uint32_t(e.size()), length, tempo, limited);
}

// Only std::runtime_error is turned into text; any other exception escapes and fails the test.
std::string failure(const std::vector<CapturedEvent>& e) {
    try {
        convert(e, 10.0);
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "no failure";
}

TEST(Capture, NoteInBeatsAtTheRecordingTempo) {
    // At 120 beats per minute a second holds two beats, so 0.5 s to 1.0 s becomes start 1 and
    // length 1.
    const Phrase p = convert({on(0.5, 60, 90, 2), off(1.0, 60, 2)}, 3.0);
    ASSERT_EQ(p.notes.size(), 1u);
    const Note& n = p.notes[0];
    EXPECT_DOUBLE_EQ(n.start, 1.0);
    EXPECT_DOUBLE_EQ(n.length, 1.0);
    EXPECT_EQ(n.pitch, 60);
    EXPECT_EQ(n.channel, 2);
    EXPECT_EQ(n.velocity, 90);
    EXPECT_EQ(n.id, 0u);
    EXPECT_EQ(n.marked, 0u);
    EXPECT_EQ(p.tempo, 120.0);
    EXPECT_EQ(p.numerator, 4);
    EXPECT_EQ(p.denominator, 4);
    EXPECT_EQ(p.notice, "");

    const Phrase slow = convert({on(0.5, 60), off(1.0, 60)}, 3.0, 87.5);
    EXPECT_DOUBLE_EQ(slow.notes[0].start, 0.5 * 87.5 / 60);
    EXPECT_EQ(slow.tempo, 87.5);
}

// Notes come out in the order they end: note-offs first, then the held notes,
// keys ascending and oldest first, each closed at the end of the recording.
TEST(Capture, NotesInClosingOrderWithHeldNotesClosedAtTheEnd) {
    // At tempo 60 a beat lasts one second, so the expected starts and lengths are the event times
    // themselves.
    const Phrase p = convert({on(0.0, 72), on(0.1, 60), on(0.2, 64, 100, 1), on(0.3, 60), off(0.5, 72),
                              on(0.6, 48)},
                             2.0, 60.0);
    ASSERT_EQ(p.notes.size(), 5u);
    const int pitches[] = {72, 48, 60, 60, 64};
    const double starts[] = {0.0, 0.6, 0.1, 0.3, 0.2};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(p.notes[i].pitch, pitches[i]) << i;
        EXPECT_DOUBLE_EQ(p.notes[i].start, starts[i]) << i;
        EXPECT_EQ(p.notes[i].id, i);
    }
    EXPECT_DOUBLE_EQ(p.notes[0].length, 0.5);
    EXPECT_DOUBLE_EQ(p.notes[2].length, 1.9);  // held until the recording stopped
    EXPECT_EQ(p.notes[4].channel, 1);
}

TEST(Capture, SamePitchPairsFirstOnWithFirstOff) {
    // Pairing in arrival order gives 0 to 2 and 1 to 4; pairing the latest on first would give
    // lengths 1 and 4 instead.
    const Phrase p = convert({on(0.0, 60, 10), on(1.0, 60, 20), off(2.0, 60), off(4.0, 60)}, 5.0, 60.0);
    ASSERT_EQ(p.notes.size(), 2u);
    EXPECT_EQ(p.notes[0].velocity, 10);
    EXPECT_DOUBLE_EQ(p.notes[0].length, 2.0);
    EXPECT_EQ(p.notes[1].velocity, 20);
    EXPECT_DOUBLE_EQ(p.notes[1].length, 3.0);
}

TEST(Capture, OnAndOffInTheSameSampleGiveTheShortestNote) {
    // The off for pitch 61 has no matching on and must add no note.
    const Phrase p = convert({on(0.25, 60), off(0.25, 60), off(0.3, 61)}, 1.0);
    ASSERT_EQ(p.notes.size(), 1u);
    EXPECT_EQ(p.notes[0].length, 1.0 / 960.0);
}

TEST(Capture, DrumChannelIsDroppedSilently) {
    const Phrase p = convert({on(0.0, 36, 100, 9), on(0.1, 60), off(0.2, 36, 9), off(0.4, 60)}, 1.0);
    ASSERT_EQ(p.notes.size(), 1u);
    EXPECT_EQ(p.notes[0].pitch, 60);
    EXPECT_EQ(p.notes[0].id, 0u);  // ids count kept notes only
    EXPECT_EQ(p.notice, "");
}

TEST(Capture, RecordingWithoutMelodicNotesFails) {
    EXPECT_EQ(failure({}), kNoNotes);
    EXPECT_EQ(failure({on(0.0, 36, 100, 9), off(0.5, 36, 9)}), kNoNotes);
    // Offs without any on count as no notes, just like a recording of drums only.
    EXPECT_EQ(failure({off(0.0, 60), off(0.5, 61)}), kNoNotes);
}

TEST(Capture, LimitedRecordingCarriesTheNotice) {
    EXPECT_EQ(convert({on(0.0, 60)}, 60.0, 120.0, true).notice, kLimited);
    // Only the buffer's capacity is read, whatever the count says.
    std::vector<CapturedEvent> events;
    for (uint32_t i = 0; i < kCaptureCapacity / 2; ++i) {
        events.push_back(on(i * 0.001, 60));
        events.push_back(off(i * 0.001 + 0.0005, 60));
    }
    // This event lies just past the capacity; if it were read, it would be held to the end and add
    // one more note.
    events.push_back(on(9.0, 61));
    const Phrase p = phraseFromCapture(events.data(), uint32_t(events.size()), 10.0, 120.0, true);
    EXPECT_EQ(p.notes.size(), kCaptureCapacity / 2);
    EXPECT_EQ(p.notice, kLimited);
}

}  // namespace
}  // namespace ensemble
