/*
 * Checks the MIDI reader from both ends: parseMidi on byte strings built in memory, and
 * readMidiFile on real files in the temp directory. Helpers such as smf, on, off and tempo
 * assemble a file event by event, so a test can break one byte or sit one tick beside a limit.
 * Expected refusals are compared by their exact Spanish message. The accepted inputs pin down how
 * ticks become beats, how notes are paired, ordered and numbered, and which warnings collect in
 * the phrase's notice. The disk tests share a fixture that removes what it wrote.
 */
#include "ensemble/midi/midi_reader.hpp"

#include <gtest/gtest.h>

#include "tests/ensemble/refusal.hpp"

#include <cstdio>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/note_builder.hpp"
#include "tests/smf_fixture.hpp"

namespace ensemble {
namespace {

using ensemble::testing::kAccepted;
using ensemble::testing::refusalOf;
using fixtures::note;
using namespace smffixture;

// A track of one melodic note: enough for a file to be accepted.
Bytes oneNote(int pitch = 60) { return on(0, 0, pitch, 100) + off(96, 0, pitch); }

// Turns a parse into a string that can be compared: the refusal message, or kAccepted when the
// bytes are read without complaint.
std::string refusal(const Bytes& bytes) { return refusalOf([&] { parseMidi(bytes); }); }

// Expected where the bytes run out inside a field that has to be read whole, such as a length, a
// delta or a data byte. A declared length that reaches too far gets a message of its own instead.
const char kMalformed[] = "MIDI incompleto o mal formado.";
// Expected for header values that are readable but out of range. The cases for 0 and 65 tracks
// hold a header and nothing more, so this check has to come before the first chunk is looked for.
const char kUnsupported[] = "Admite MIDI tipo 0/1, hasta 64 pistas y tiempo PPQ (no SMPTE).";

// Each row should fail for one reason only, so most rows put the fault next to an otherwise valid
// oneNote(). Without that note, a reader that missed the fault could still refuse the file for
// having no melodic notes.
TEST(ParseMidi, RefusesWhatItCannotReadExactly) {
    // Declares one track but holds none, so a row can append its own damaged chunk.
    const Bytes good = header(0, 1, 96);
    Bytes tooManyOverlapping;
    // All at tick 0 on one key and never closed, so the 129th note-on finds 128 still open.
    for (int i = 0; i < 129; ++i) tooManyOverlapping += on(0, 3, 70, 1);
    Bytes tooManyNotes;
    // Each note is closed before the next begins, so the limit on overlapping notes stays out of
    // the way and the count of 8193 is what gets refused.
    for (int i = 0; i < 8193; ++i) tooManyNotes += on(0, 0, 60, 100) + off(0, 0, 60);
    // The limit rows miss by one tick. Past 512 beats: oneNote() ends at tick 96, and 96 + 512 *
    // 96 - 95 = 49153 against 49152. Past beat 256: 24574 + 3 = 24577 against 24576. The
    // unterminated note at division 4 starts at tick 1023 and gets at least 4 / 4 + 1 = 2 ticks,
    // so it ends at 1025 against 1024.
    struct Case {
        const char* name;
        Bytes file;
        std::string message;
    } cases[] = {
        {"wave file", text("RIFF") + be32(36) + text("WAVEfmt "),
         "Selecciona un archivo MIDI .mid, no WAV ni un proyecto del DAW."},
        {"three bytes", text("MTh"), kMalformed},
        {"no header length", text("MThd") + bytesOf({0, 0}), kMalformed},
        {"header length 5", text("MThd") + be32(5) + be16(0) + be16(1) + be16(96), "Cabecera MIDI no valida."},
        {"header length 1025", text("MThd") + be32(1025) + be16(0) + be16(1) + be16(96),
         "Cabecera MIDI no valida."},
        {"header cut in its fields", text("MThd") + be32(6) + be16(0) + be16(1), kMalformed},
        {"format 2", smf(96, {oneNote()}, 2), kUnsupported},
        {"no track", header(1, 0, 96), kUnsupported},
        {"65 tracks", header(1, 65, 96), kUnsupported},
        {"division 0", smf(0, {oneNote()}), kUnsupported},
        {"SMPTE division", smf(0xE728, {oneNote()}), kUnsupported},
        {"header chunk longer than the file", text("MThd") + be32(8) + be16(0) + be16(1) + be16(96) + bytesOf({0}),
         "Evento MIDI incompleto."},
        {"fewer chunks than counted", header(1, 2, 96) + track(oneNote()), kMalformed},
        {"chunk header cut", good + text("MTr"), kMalformed},
        {"chunk length cut", good + text("MTrk") + bytesOf({0, 0, 0}), kMalformed},
        {"other chunk where a track is due", header(1, 2, 96) + track(oneNote()) + text("XFIH") + be32(0),
         "Falta una pista MIDI."},
        {"track longer than the file", good + text("MTrk") + be32(13) + oneNote(), "Longitud MIDI incorrecta."},
        {"five-byte delta", smf(96, {oneNote() + bytesOf({0x81, 0x80, 0x80, 0x80, 0x00, 0x90, 60, 1})}),
         "Delta MIDI no valido."},
        {"delta cut by the track end", smf(96, {oneNote() + bytesOf({0x81, 0x80})}), kMalformed},
        {"delta with no event byte", smf(96, {oneNote() + bytesOf({0x00})}), kMalformed},
        {"track past 512 beats", smf(96, {oneNote() + variable(512 * 96 - 95) + bytesOf({0xFF, 0x01, 0})}),
         "Pista demasiado larga."},
        {"data byte opening a track", smf(96, {bytesOf({0x00, 60, 100}) + oneNote()}),
         "Running status MIDI invalido."},
        {"data byte after a meta event", smf(96, {oneNote() + bytesOf({0x00, 0xFF, 0x01, 0x00, 0x00, 60, 100})}),
         "Running status MIDI invalido."},
        {"data byte after a SysEx", smf(96, {oneNote() + bytesOf({0x00, 0xF0, 0x01, 0xF7, 0x00, 60, 100})}),
         "Running status MIDI invalido."},
        {"SysEx longer than its track", smf(96, {oneNote() + bytesOf({0x00, 0xF0, 0x05, 1, 2})}),
         "Evento MIDI incompleto."},
        {"meta type cut", smf(96, {oneNote() + bytesOf({0x00, 0xFF})}), kMalformed},
        {"meta length cut", smf(96, {oneNote() + bytesOf({0x00, 0xFF, 0x01, 0x81})}), kMalformed},
        {"meta longer than its track", smf(96, {oneNote() + bytesOf({0x00, 0xFF, 0x01, 0x04, 'a', 'b', 'c'})}),
         "Meta evento incompleto."},
        {"tempo zero", smf(96, {tempo(0, 0) + oneNote()}), "Tempo MIDI invalido."},
        {"song position", smf(96, {oneNote() + bytesOf({0x00, 0xF2, 0, 0})}),
         "Evento de sistema no compatible en MIDI."},
        {"data byte with its top bit", smf(96, {bytesOf({0x00, 0x90, 60, 0x80}) + oneNote()}), "Datos MIDI invalidos."},
        {"channel data cut", smf(96, {oneNote() + bytesOf({0x00, 0xB0, 7})}), kMalformed},
        {"129 open notes of one key", smf(96, {tooManyOverlapping}), "Demasiadas notas superpuestas."},
        {"note ending past beat 256", smf(96, {on(256 * 96 - 2, 0, 60, 100) + off(3, 0, 60)}),
         "Trabaja por frases de hasta 256 pulsos."},
        {"unterminated note running past beat 256", smf(4, {on(255 * 4 + 3, 0, 60, 100)}),
         "Trabaja por frases de hasta 256 pulsos."},
        {"8193 notes", smf(96, {tooManyNotes}), "Maximo 8192 notas por frase."},
        {"drums only", smf(96, {on(0, 9, 36, 100) + off(10, 9, 36)}),
         "No hay notas melodicas. El canal 10 de bateria se omite."},
        {"no note at all", smf(96, {endOfTrack()}), "No hay notas melodicas. El canal 10 de bateria se omite."},
    };
    // The row's name is printed on failure, since several rows share one message.
    for (const Case& c : cases) EXPECT_EQ(refusal(c.file), c.message) << c.name;
}

TEST(ParseMidi, ReadsNotesInBeatsWithDefaults) {
    // Running status after a program change; a velocity-0 note-on closes; an off with no on is ignored.
    const Phrase p = parseMidi(smf(480, {bytesOf({0x00, 0xC1, 5}) + off(0, 1, 50) +
                                         bytesOf({0x00, 0x91, 62, 90, 0x83, 0x60, 62, 0, 0x00, 64, 127}) +
                                         off(240, 1, 64) + on(0, 1, 65, 1) + off(0, 1, 65)},
                                     0));
    // The delta 0x83 0x60 is 3 * 128 + 96 = 480 ticks, one beat at this division. The second note
    // lasts 240 ticks, half a beat. The third opens and closes on the same tick and is stretched
    // to one tick, 1/480 of a beat.
    const std::vector<Note> expected = {note(0.0, 1.0, 62).velocity(90).channel(1),
                                        note(1.0, 0.5, 64).velocity(127).channel(1).id(1),
                                        note(1.5, 1.0 / 480, 65).velocity(1).channel(1).id(2)};
    EXPECT_EQ(p.notes, expected);
    // With no tempo event the phrase gets 100, not the 120 that the MIDI file standard assumes.
    EXPECT_EQ(p.tempo, 100.0);
    EXPECT_EQ(p.numerator, 4);
    EXPECT_EQ(p.denominator, 4);
    // The program change has no effect on the notes, but it is enough to raise this warning.
    EXPECT_EQ(p.notice, "Solo notas: se omiten pedal, CC, bend, programas y SysEx. ");
}

TEST(ParseMidi, OverlappingNotesOfOneKeyPairFirstInFirstOut) {
    // on A (vel 10) at 0, on B (vel 20) at 96, off at 192, off at 384.
    const Phrase p = parseMidi(smf(96, {on(0, 0, 60, 10) + on(96, 0, 60, 20) + off(96, 0, 60) + off(192, 0, 60)}));
    // The off at 192 closes A after 2 beats and the off at 384 closes B after 3. Closing the
    // newest first would give 1 beat for B and 4 for A.
    const std::vector<Note> expected = {note(0.0, 2.0, 60).velocity(10), note(1.0, 3.0, 60).velocity(20).id(1)};
    EXPECT_EQ(p.notes, expected);
    EXPECT_EQ(p.notice, "");
}

TEST(ParseMidi, UnterminatedNotesEndWithTheirTrack) {
    // Division 100: at least 100 / 4 + 1 = 26 ticks. Key order decides the closing order
    // (channel 0 pitch 70 before channel 2 pitch 10), oldest first within one key.
    const Phrase p = parseMidi(smf(100, {on(0, 2, 10, 1) + on(0, 0, 70, 2) + on(50, 0, 70, 3) + on(0, 0, 71, 4) +
                                         off(0, 0, 71) + endOfTrack(10),
                                         on(0, 0, 80, 5) + off(400, 0, 81)}));
    // The first track ends at tick 60, so its notes from tick 0 last 0.6 beats. The one from tick
    // 50 would last 10 ticks and is raised to the minimum of 26. Pitch 71 closed on its own tick
    // and gets one tick, not 26, because that minimum is for unterminated notes. Pitch 80 runs to
    // tick 400, the end of its own track.
    const std::vector<Note> expected = {
        note(0.0, 0.6, 70).velocity(2),        note(0.0, 0.6, 10).velocity(1).channel(2).id(1),
        note(0.0, 4.0, 80).velocity(5).id(2),  note(0.5, 0.01, 71).velocity(4).id(3),
        note(0.5, 0.26, 70).velocity(3).id(4),
    };
    EXPECT_EQ(p.notes, expected);
}

TEST(ParseMidi, NotesOfTwoTracksOnOneBeatKeepTrackOrder) {
    // The first track plays 72 at beat 1. The second plays 48 at beat 0 and 40 at beat 1, so the
    // tie to settle is between 72 and 40.
    const Phrase p = parseMidi(smf(96, {on(96, 0, 72, 100) + off(96, 0, 72),
                                        on(0, 0, 48, 100) + on(96, 0, 40, 100) + off(192, 0, 48) + off(0, 0, 40)}));
    ASSERT_EQ(p.notes.size(), 3u);
    EXPECT_EQ(p.notes[0].pitch, 48);
    EXPECT_EQ(p.notes[1].pitch, 72);  // first track first, although its pitch is higher
    EXPECT_EQ(p.notes[2].pitch, 40);
    // Ids follow the sorted position, not the reading order: 72 is read first but gets id 1.
    for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(p.notes[i].id, i);

    // Within one track the order of the note-offs decides between equal starts.
    const Phrase q = parseMidi(smf(96, {on(0, 0, 60, 100) + on(0, 0, 64, 100) + off(10, 0, 64) + off(10, 0, 60)}));
    ASSERT_EQ(q.notes.size(), 2u);
    // 64 is closed at tick 10 and 60 at tick 20, so 64 comes first although its note-on was read
    // second.
    EXPECT_EQ(q.notes[0].pitch, 64);
    EXPECT_EQ(q.notes[1].pitch, 60);
}

// Channel 10 is index 9 in the event bytes. The drum note is read first here, yet the melodic note
// still gets id 0, so dropped notes leave no gap in the numbering.
TEST(ParseMidi, DrumChannelIsDroppedWithItsWarning) {
    const Phrase p = parseMidi(smf(96, {on(0, 9, 36, 100) + on(0, 0, 60, 90) + off(96, 9, 36) + off(0, 0, 60)}));
    ASSERT_EQ(p.notes.size(), 1u);
    EXPECT_EQ(p.notes[0].pitch, 60);
    EXPECT_EQ(p.notes[0].id, 0u);
    EXPECT_EQ(p.notice, "Bateria del canal 10 omitida. ");
}

TEST(ParseMidi, EarliestTempoWinsAndSeveralTemposWarn) {
    // Tempo events carry microseconds per quarter note, so 200000 gives 60000000 / 200000 = 300.
    // The warning depends on how many tempo events are read, not on whether they differ: two equal
    // ones raise it, while one with a wrong length does not count. In the last row the drum note
    // is never closed and still raises its warning.
    struct Case {
        const char* name;
        Bytes file;
        double tempo;
        std::string notice;
    } cases[] = {
        {"one tempo", smf(96, {tempo(0, 200000) + oneNote()}), 300.0, ""},
        {"a later tempo in the same track", smf(96, {tempo(0, 500000) + oneNote() + tempo(1000, 666667)}), 120.0,
         "Mapa de tempo reducido al primer tempo. "},
        {"an earlier tempo in a later track", smf(96, {tempo(10, 500000) + oneNote(), tempo(9, 600000)}), 100.0,
         "Mapa de tempo reducido al primer tempo. "},
        {"same tick: first read wins", smf(96, {tempo(0, 400000) + oneNote(), tempo(0, 600000)}), 150.0,
         "Mapa de tempo reducido al primer tempo. "},
        {"two equal tempos", smf(96, {tempo(0, 500000) + tempo(0, 500000) + oneNote()}), 120.0,
         "Mapa de tempo reducido al primer tempo. "},
        {"a tempo of another length is skipped",
         smf(96, {bytesOf({0, 0xFF, 0x51, 4, 0x07, 0xA1, 0x20, 0}) + tempo(0, 1000000) + oneNote()}), 60.0, ""},
        {"every warning in its order",
         smf(96, {tempo(0, 500000) + tempo(0, 500000) + bytesOf({0, 0xE0, 0, 64, 0, 0xF7, 1, 0}) + oneNote() +
                  on(0, 9, 38, 1)}),
         120.0,
         "Solo notas: se omiten pedal, CC, bend, programas y SysEx. Mapa de tempo reducido al primer tempo. "
         "Bateria del canal 10 omitida. "},
    };
    for (const Case& c : cases) {
        const Phrase p = parseMidi(c.file);
        EXPECT_EQ(p.tempo, c.tempo) << c.name;
        EXPECT_EQ(p.notice, c.notice) << c.name;
    }
}

TEST(ParseMidi, LastTimeSignatureReadWins) {
    // The last argument is a power of two: 3 means 8. Each half falls back to 4 on its own when
    // out of range, so a numerator of 33 with power 5 gives 4/32, and a numerator of 3 with power
    // 6 gives 3/4.
    struct Case {
        Bytes events;
        int numerator, denominator;
    } cases[] = {
        {timeSignature(0, 7, 3), 7, 8},
        {timeSignature(0, 0, 2), 4, 4},
        {timeSignature(0, 3, 6), 3, 4},
        {timeSignature(0, 32, 0), 32, 1},
        {timeSignature(0, 33, 5), 4, 32},
        {timeSignature(500, 6, 3) + timeSignature(0, 5, 2), 5, 4},  // file order, not tick order
        {bytesOf({0, 0xFF, 0x58, 2, 3, 3}), 4, 4},                   // another length is skipped
    };
    for (const Case& c : cases) {
        // The signature sits in a track without notes and still applies to the whole phrase.
        const Phrase p = parseMidi(smf(96, {oneNote(), c.events}));
        EXPECT_EQ(p.numerator, c.numerator);
        EXPECT_EQ(p.denominator, c.denominator);
        EXPECT_EQ(p.notice, "");  // meta events other than tempo never warn
    }
}

TEST(ParseMidi, PhraseAndTrackLimits) {
    // A note ending exactly on beat 256 is accepted.
    const Phrase p = parseMidi(smf(96, {on(255 * 96, 0, 60, 100) + off(96, 0, 60)}));
    EXPECT_EQ(p.notes[0].start + p.notes[0].length, 256.0);
    // A track may run to beat 512 exactly, not one tick further, whatever its notes.
    EXPECT_EQ(refusal(smf(96, {oneNote() + endOfTrack(512 * 96 - 96)})), kAccepted);
    // The delta counts from tick 96, where oneNote() ends, so the track reaches tick 49153, one
    // past 512 * 96.
    EXPECT_EQ(refusal(smf(96, {oneNote() + endOfTrack(512 * 96 - 95)})), "Pista demasiado larga.");
    // Exactly 8192 melodic notes are accepted.
    Bytes many;
    // All pairs share tick 0, which keeps the phrase far from its length limit while the count
    // reaches its maximum.
    for (int i = 0; i < 8192; ++i) many += on(0, 0, 60, 100) + off(0, 0, 60);
    EXPECT_EQ(parseMidi(smf(96, {many})).notes.size(), 8192u);
}

TEST(ParseMidi, TrackEndsAtEndOfTrackOrChunkEnd) {
    // Format 0 declaring three tracks reads them all; bytes after end of track and after the
    // last counted chunk are ignored; a header longer than six bytes is skipped.
    Bytes file = text("MThd") + be32(8) + be16(0) + be16(3) + be16(96) + bytesOf({0xAA, 0xBB});
    // The 0xF2 after the end of track would be refused as a system event if it were read.
    file += track(oneNote(60) + endOfTrack() + bytesOf({0x00, 0xF2}));
    // A track of zero bytes is valid and still uses up one of the three counted chunks.
    file += track(Bytes{});
    // Has no end-of-track event, so the chunk's length alone has to finish it.
    file += track(oneNote(61));
    file += text("junk after the tracks");
    const Phrase p = parseMidi(file);
    ASSERT_EQ(p.notes.size(), 2u);
    EXPECT_EQ(p.notes[0].pitch, 60);
    EXPECT_EQ(p.notes[1].pitch, 61);
}

// Files on disk.
class MidiFile : public ::testing::Test {
protected:
    // The prefix keeps these names apart from other files in the shared temp directory.
    std::string path(const char* name) { return ::testing::TempDir() + "midi_reader_test_" + name; }
    // Returns void because the ASSERT macros need it. A failed one leaves this function, not the
    // test that called it.
    void write(const std::string& p, const Bytes& bytes) {
        std::FILE* f = std::fopen(p.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        // Also holds for an empty file, where fwrite returns 0 and the size is 0.
        ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
        // Closing flushes the buffered bytes, which must reach the file before the test reads it
        // back.
        std::fclose(f);
        created_.push_back(p);
    }
    // GoogleTest runs this even after a fatal assertion in the test body, so recorded files are
    // still removed.
    void TearDown() override {
        for (const std::string& p : created_) std::remove(p.c_str());
    }
    std::vector<std::string> created_;
};

// Covers the reading step alone: nothing is parsed, so a message from here concerns the file and
// not its MIDI content.
std::string readRefusal(const std::string& path) { return refusalOf([&] { readMidiFile(path); }); }

TEST_F(MidiFile, SizeLimitIsFourMebibytes) {
    // A valid file padded after its last track up to the limit.
    Bytes file = smf(96, {oneNote()});
    // The padding lies after the last counted track, where the parser ignores it, so the file
    // stays valid at exactly the maximum size.
    file.resize(kMaxMidiFileBytes, 0xEE);
    write(path("limit.mid"), file);
    const Bytes read = readMidiFile(path("limit.mid"));
    EXPECT_EQ(read, file);
    EXPECT_EQ(parseMidi(read).notes.size(), 1u);

    // One byte more is refused, so the limit itself is inclusive.
    file.push_back(0xEE);
    write(path("over.mid"), file);
    EXPECT_EQ(readRefusal(path("over.mid")), "MIDI demasiado grande (maximo 4 MB).");
}

TEST_F(MidiFile, OpenAndReadFailures) {
    EXPECT_EQ(readRefusal(path("missing.mid")), "No se pudo abrir el MIDI.");
    // Only regular files are opened.
    EXPECT_EQ(readRefusal(::testing::TempDir()), "No se pudo abrir el MIDI.");
    // Reading does not judge the content: an empty file comes back as empty Bytes, not as a
    // refusal.
    write(path("empty.mid"), Bytes{});
    EXPECT_EQ(readMidiFile(path("empty.mid")), Bytes{});
}

}  // namespace
}  // namespace ensemble
