#include "ensemble/midi/midi_writer.hpp"

#include <gtest/gtest.h>

#include "tests/ensemble/refusal.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>

#include "tests/ensemble/midi_writer_reference.hpp"
#include "tests/note_builder.hpp"

namespace {

using ensemble::testing::kAccepted;
using ensemble::testing::refusalOf;

using ensemble::Bytes;
using ensemble::Note;
using ensemble::Phrase;
using fixtures::note;

Phrase phraseOf(std::vector<Note> notes, double tempo = 120.0, int numerator = 4, int denominator = 4) {
    Phrase p;
    p.notes = std::move(notes);
    p.tempo = tempo;
    p.numerator = numerator;
    p.denominator = denominator;
    return p;
}

// The track's note events: after the 22 bytes of chunk headers and the 15 of tempo and
// metre, before the 4 of the end of track.
Bytes noteEvents(const Bytes& file) { return Bytes(file.begin() + 37, file.end() - 4); }

std::string refusal(const Phrase& p, int mode) { return refusalOf([&] { ensemble::buildMidi(p, mode); }); }

TEST(MidiWriter, OneNoteFileHasExactBytes) {
    const Bytes expected = {'M', 'T', 'h', 'd', 0x00, 0x00, 0x00, 0x06, 0x00, 0x00, 0x00, 0x01, 0x03, 0xC0,
                            'M', 'T', 'r', 'k', 0x00, 0x00, 0x00, 0x1C,
                            0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,
                            0x00, 0xFF, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08,
                            0x00, 0x90, 0x3C, 0x64,
                            0x87, 0x40, 0x80, 0x3C, 0x00,
                            0x00, 0xFF, 0x2F, 0x00};
    EXPECT_EQ(ensemble::buildMidi(phraseOf({note(0, 1, 60)}), 0), expected);
}

TEST(MidiWriter, EventOrderAtEqualTicks) {
    // Stored out of time order: the note starting at beat 1 comes first. At tick 960 the
    // note-off of the other note must still precede it; equal events keep the phrase's order,
    // whatever their pitch or channel.
    const Phrase p = phraseOf({note(1, 1, 60).velocity(90), note(0, 1, 60).velocity(80),
                               note(2, 1, 67).velocity(70).channel(5), note(2, 1, 64).velocity(71)});
    const Bytes expected = {0x00, 0x90, 0x3C, 0x50,                        // tick 0 on 60
                            0x87, 0x40, 0x80, 0x3C, 0x00,                  // tick 960 off 60
                            0x00, 0x90, 0x3C, 0x5A,                        //          on 60
                            0x87, 0x40, 0x80, 0x3C, 0x00,                  // tick 1920 off 60
                            0x00, 0x95, 0x43, 0x46, 0x00, 0x90, 0x40, 0x47, //           on 67 ch 5, on 64
                            0x87, 0x40, 0x85, 0x43, 0x00, 0x00, 0x80, 0x40, 0x00};
    EXPECT_EQ(noteEvents(ensemble::buildMidi(p, 0)), expected);
}

TEST(MidiWriter, TicksRoundHalfAwayAndNeverCollapse) {
    // Start 7.5 ticks rounds up to 8; a note shorter than half a tick still lasts one tick;
    // a note reaching beat 512 ends at tick 491520, a three-byte delta.
    const Phrase p = phraseOf({note(0.0078125, 0.0001, 60), note(0, 512, 61)});
    const Bytes expected = {0x00, 0x90, 0x3D, 0x64,               // tick 0 on 61
                            0x08, 0x90, 0x3C, 0x64,               // tick 8 on 60
                            0x01, 0x80, 0x3C, 0x00,               // tick 9 off 60
                            0x9D, 0xFF, 0x77, 0x80, 0x3D, 0x00};  // tick 491520 off 61
    EXPECT_EQ(noteEvents(ensemble::buildMidi(p, 0)), expected);
}

TEST(MidiWriter, TempoAndMetreBytes) {
    struct Case {
        double tempo;
        int numerator, denominator;
        Bytes bytes;  // the three tempo bytes, then numerator and power of the denominator
    };
    const Case cases[] = {
        {100, 4, 4, {0x09, 0x27, 0xC0, 0x04, 0x02}},
        {20, 4, 4, {0x1E, 0x84, 0x80, 0x04, 0x02}},   // limited to 30: 2,000,000 us
        {300, 4, 4, {0x03, 0xD0, 0x90, 0x04, 0x02}},  // limited to 240: 250,000 us
        {30, 6, 8, {0x1E, 0x84, 0x80, 0x06, 0x03}},
        {240, 32, 32, {0x03, 0xD0, 0x90, 0x20, 0x05}},
        {97, 7, 1, {0x09, 0x70, 0x3C, 0x07, 0x00}},  // trunc(60e6 / 97) = 618556
    };
    for (const Case& c : cases) {
        const Bytes file = ensemble::buildMidi(phraseOf({note(0, 1, 60)}, c.tempo, c.numerator, c.denominator), 0);
        const Bytes got = {file[26], file[27], file[28], file[33], file[34]};
        EXPECT_EQ(got, c.bytes) << c.tempo << " " << c.numerator << "/" << c.denominator;
    }
}

TEST(MidiWriter, ExportModesChooseNotes) {
    const Note invalid = note(-1, 1, 60);
    const Phrase p = phraseOf({note(0, 1, 60), note(1, 1, 62).marked(), note(2, 1, 64)});
    const Phrase unmarked = phraseOf({p.notes[0], p.notes[2]});
    const Phrase marked = phraseOf({p.notes[1]});
    EXPECT_EQ(ensemble::buildMidi(p, 0), reference::buildMidi(p, 0));
    EXPECT_EQ(ensemble::buildMidi(p, 1), reference::buildMidi(unmarked, 0));
    EXPECT_EQ(ensemble::buildMidi(p, 2), reference::buildMidi(marked, 0));
    EXPECT_EQ(ensemble::buildMidi(p, 3), ensemble::buildMidi(p, 0));
    EXPECT_EQ(ensemble::buildMidi(p, -1), ensemble::buildMidi(p, 0));

    // Notes the mode leaves out are not checked.
    Phrase withInvalid = p;
    withInvalid.notes.push_back(invalid);
    EXPECT_EQ(ensemble::buildMidi(withInvalid, 2), ensemble::buildMidi(p, 2));
    EXPECT_EQ(refusal(withInvalid, 1), "Nota no valida al exportar.");
}

TEST(MidiWriter, RefusesEmptySelections) {
    const std::string message = "Esta seleccion no tiene notas para exportar.";
    EXPECT_EQ(refusal(phraseOf({}), 0), message);
    EXPECT_EQ(refusal(phraseOf({note(0, 1, 60), note(1, 1, 62)}), 2), message);  // nothing marked
    EXPECT_EQ(refusal(phraseOf({note(0, 1, 60).marked()}), 1), message);         // all marked
}

TEST(MidiWriter, RefusesInvalidNotes) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const Note bad[] = {
        note(nan, 1, 60),     note(0, inf, 60),   note(-0.001, 1, 60), note(0, 0, 60),
        note(0, -1, 60),      note(511, 1.001, 60), note(0, 1, 128),   note(0, 1, -1),
        note(0, 1, 60).velocity(0), note(0, 1, 60).velocity(128), note(0, 1, 60).channel(16),
        note(0, 1, 60).channel(-1),
    };
    for (const Note& n : bad) {
        // Behind a valid note, so the whole walk is checked, not only the first note.
        EXPECT_EQ(refusal(phraseOf({note(0, 1, 60), n}), 0), "Nota no valida al exportar.")
            << n.start << " " << n.length << " " << n.pitch << " " << n.velocity << " " << n.channel;
    }
}

TEST(MidiWriter, MatchesStraightforwardWriterOnRandomPhrases) {
    std::mt19937_64 rng(20240517);
    for (int round = 0; round < 60; ++round) {
        const size_t count = round < 50 ? rng() % 40 + 1 : 8192;
        Phrase p = phraseOf({}, 20 + double(rng() % 3000) / 10, int(rng() % 32 + 1), 1 << (rng() % 6));
        for (size_t i = 0; i < count; ++i) {
            // Coarse starts and lengths so that many events share ticks.
            const double start = double(rng() % 64) / 8 + (rng() % 4 == 0 ? double(rng() % 100) / 96000 : 0);
            const double length = double(rng() % 16 + 1) / 8 - (rng() % 8 == 0 ? 0.12499 : 0);
            // Drawn last field first, the order these phrases were always made in.
            const uint32_t marked = uint32_t(rng() % 2);
            const int channel = int(rng() % 16);
            const int velocity = int(rng() % 127 + 1);
            const int pitch = int(rng() % 128);
            p.notes.push_back(note(start, length, pitch).velocity(velocity).channel(channel).marked(marked));
        }
        // Half the rounds in start order, as proposals and imports come.
        if (round % 2 == 1)
            std::stable_sort(p.notes.begin(), p.notes.end(),
                             [](const Note& a, const Note& b) { return a.start < b.start; });
        for (int mode = 0; mode <= 3; ++mode) {
            Bytes expected;
            try {
                expected = reference::buildMidi(p, mode);
            } catch (const std::runtime_error&) {
                EXPECT_NE(refusal(p, mode), "");
                continue;
            }
            ASSERT_EQ(ensemble::buildMidi(p, mode), expected) << "round " << round << " mode " << mode;
        }
    }
}

}  // namespace
