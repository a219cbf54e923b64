#include "ensemble/texts/notes_text.hpp"

#include <gtest/gtest.h>

#include "tests/ensemble/refusal.hpp"

#include <stdexcept>
#include <string>

#include "tests/note_builder.hpp"

namespace ensemble {
namespace {

using ensemble::testing::kAccepted;
using ensemble::testing::refusalOf;
using fixtures::note;

std::string refusal(const std::string& text) { return refusalOf([&] { phraseFromText(text); }); }

TEST(NotesText, WritesTwelveSignificantDigits) {
    Phrase p;
    p.tempo = 123.456789012345;
    p.numerator = 7;
    p.denominator = 8;
    p.notice = "never written ";
    p.notes = {note(0.0, 1.0 / 3.0, 60), note(1e-5, 0.5, 127).velocity(1).channel(15).id(65535).marked(),
               note(255.75, 0.25, 0).velocity(64).channel(9).id(3)};
    EXPECT_EQ(textFromPhrase(p),
              "123.456789012 7 8 3\n"
              "0 0.333333333333 60 100 0 0 0\n"
              "1e-05 0.5 127 1 15 65535 1\n"
              "255.75 0.25 0 64 9 3 0\n");
    EXPECT_EQ(textFromPhrase(Phrase{}), "100 4 4 0\n");
}

TEST(NotesText, RoundTripGivesBackEveryNote) {
    Phrase p;
    p.tempo = 97.5;
    p.numerator = 3;
    p.denominator = 16;
    p.notice = "dropped ";
    p.notes = {note(0.125, 0.1, 61).velocity(90).channel(2).id(7).marked(),
               note(0.0009765625, 123.456789012, 30).velocity(127).id(7),
               note(3.5e-3, 252.49, 0).velocity(1).channel(15).id(65535)};
    const Phrase back = phraseFromText(textFromPhrase(p));
    EXPECT_EQ(back.notes, p.notes);  // repeated ids and the order stay as they were
    EXPECT_EQ(back.tempo, p.tempo);
    EXPECT_EQ(back.numerator, 3);
    EXPECT_EQ(back.denominator, 16);
    EXPECT_EQ(back.notice, "");

    const Phrase empty = phraseFromText("240 4 4 0");
    EXPECT_TRUE(empty.notes.empty());
    EXPECT_EQ(empty.tempo, 240.0);
    // Blanks and line feeds are interchangeable, and text after the last note is ignored.
    EXPECT_EQ(phraseFromText("30\n1 1\n1 0 1 0 1 0 0 0\nrest").notes.size(), 1u);
}

TEST(NotesText, NoteEndingOnTheLastBeatSurvivesItsTwelveDigits) {
    // A triplet note up to beat 256 is written as 255.666666667 (rounded up) and 0.333333333333,
    // which add up a hair past 256: it must still come back, ending on the last beat.
    Phrase p;
    p.notes = {note((255 * 96 + 64) / 96.0, 32 / 96.0, 60)};
    const std::string text = textFromPhrase(p);
    ASSERT_EQ(text, "100 4 4 1\n255.666666667 0.333333333333 60 100 0 0 0\n");
    const Phrase back = phraseFromText(text);
    ASSERT_EQ(back.notes.size(), 1u);
    EXPECT_EQ(back.notes[0].start, 255.666666667);
    EXPECT_EQ(back.notes[0].length, 256.0 - 255.666666667);
    EXPECT_EQ(back.notes[0].start + back.notes[0].length, 256.0);
    // Farther past the last beat than writing can explain stays refused.
    EXPECT_EQ(refusal("100 4 4 1\n255.5 0.500000003 60 100 0 0 0\n"), "Nota de estado no valida.");
}

TEST(NotesText, ShortNoteJustBeforeTheLastBeatSurvivesItsTwelveDigits) {
    // A text of more digits than we write may hold a short note a hair before the last beat;
    // saved again, its start rounds up to 256. What was accepted once must come back.
    struct Case {
        const char* text;
        const char* saved;
    } cases[] = {
        {"100 4 4 1\n255.9999999999999 1e-13 60 100 0 0 0\n", "100 4 4 1\n256 1e-13 60 100 0 0 0\n"},
        {"100 4 4 1\n255.999999999996 4e-12 60 100 0 0 0\n", "100 4 4 1\n256 4e-12 60 100 0 0 0\n"},
    };
    for (const Case& c : cases) {
        const std::string saved = textFromPhrase(phraseFromText(c.text));
        ASSERT_EQ(saved, c.saved);
        const Phrase back = phraseFromText(saved);
        ASSERT_EQ(back.notes.size(), 1u) << c.text;
        const Note& n = back.notes[0];
        EXPECT_LT(n.start, 256.0) << c.text;
        EXPECT_EQ(n.length, std::stod(saved.substr(14))) << "the length stays, the start moves back";
        EXPECT_EQ(n.start + n.length, 256.0) << c.text;
        EXPECT_EQ(textFromPhrase(back), saved) << "saving is settled after one round";
    }
    // A real length from the last beat on is no rounding, and stays refused.
    EXPECT_EQ(refusal("100 4 4 1\n256 0.5 60 100 0 0 0\n"), "Nota de estado no valida.");
    EXPECT_EQ(refusal("100 4 4 1\n256.000000003 1e-13 60 100 0 0 0\n"), "Nota de estado no valida.");
}

TEST(NotesText, RefusesInvalidTexts) {
    const std::string header = "100 4 4 1\n";
    const char* badHeader = "Estado MIDI no valido.";
    const char* badNote = "Nota de estado no valida.";
    struct Case {
        std::string text;
        std::string message;
    } cases[] = {
        {"", badHeader},
        {"100 4 4", badHeader},
        {"240.0001 4 4 0", badHeader},
        {"29.99 4 4 0", badHeader},
        {"nan 4 4 0", badHeader},
        {"100 4 3 0", badHeader},
        {"100 4 64 0", badHeader},
        {"100 0 4 0", badHeader},
        {"100 33 4 0", badHeader},
        {"100 4 4 8193", badHeader},
        {"100 4 4 -1", badHeader},
        {"100 4 4 x", badHeader},
        {header + "255.5 0.5 60 100 0 0 0", kAccepted},
        {header + "255.5 0.6 60 100 0 0 0", badNote},
        {header + "-0.5 0.5 60 100 0 0 0", badNote},
        {header + "0 0 60 100 0 0 0", badNote},
        {header + "0 1 -1 100 0 0 0", badNote},
        {header + "0 1 128 100 0 0 0", badNote},
        {header + "0 1 60 0 0 0 0", badNote},
        {header + "0 1 60 128 0 0 0", badNote},
        {header + "0 1 60 100 -1 0 0", badNote},
        {header + "0 1 60 100 16 0 0", badNote},
        {header + "0 1 60 100 0 65536 0", badNote},
        {header + "0 1 60 100 0 0 2", badNote},
        {header + "0 1 60 100 0 0", badNote},
        {header + "0 1e999 60 100 0 0 0", badNote},
        {"100 4 4 3\n0 1 60 100 0 0 0\n1 1 62 100 0 1 0\n", badNote},
        {std::string(2000001, ' '), "Estado demasiado grande."},
    };
    for (const Case& c : cases) EXPECT_EQ(refusal(c.text), c.message) << '"' << c.text.substr(0, 60) << '"';
    // Exactly 2,000,000 characters is not too large: only the header decides then.
    EXPECT_EQ(refusal("100 4 4 0" + std::string(2000000 - 9, '\n')), kAccepted);
}

}  // namespace
}  // namespace ensemble
