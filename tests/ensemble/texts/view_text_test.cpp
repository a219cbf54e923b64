/*
 * Checks the text form of a view (a melody, its locked note ids and the proposal on show) by
 * writing it, reading it back and feeding it damaged input. The helpers build phrases and lock
 * sets and compare phrases field by field. Most reading tests fill the target fields with other
 * values first, so a field that was overwritten can be told from one that was left alone.
 */
#include "ensemble/texts/view_text.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>

#include "ensemble/texts/notes_text.hpp"
#include "tests/note_builder.hpp"

namespace ensemble {
namespace {

using fixtures::note;

Phrase phrase(double tempo, int32_t numerator, int32_t denominator, std::vector<Note> notes) {
    Phrase p;
    p.tempo = tempo;
    p.numerator = numerator;
    p.denominator = denominator;
    p.notes = std::move(notes);
    return p;
}

// Compares with exact equality, doubles included, so a value that lost digits in its text would
// fail; `what` names the case in the message.
void expectSamePhrase(const Phrase& read, const Phrase& written, const std::string& what) {
    EXPECT_EQ(read.tempo, written.tempo) << what;
    EXPECT_EQ(read.numerator, written.numerator) << what;
    EXPECT_EQ(read.denominator, written.denominator) << what;
    EXPECT_EQ(read.notes, written.notes) << what;
}

// The count itself is excluded: 3 gives the ids 0, 1 and 2.
LockSet idsUpTo(uint32_t count) {
    LockSet ids;
    for (uint32_t id = 0; id < count; ++id) ids.insert(id);
    return ids;
}

const Phrase kMelody = phrase(100, 4, 4, {note(0, 1, 60).velocity(90).id(0), note(1, 1, 62).velocity(90).id(1)});
const Phrase kShown = phrase(120, 3, 4, {note(0.5, 0.5, 64).velocity(80).marked()});

TEST(ViewText, WritesMelodyLocksThenTheShownProposal) {
    // With a null proposal the text ends right after the VIEW line, while an empty melody still
    // writes its header with a count of 0.
    EXPECT_EQ(textFromView(Phrase{}, {}, nullptr), "100 4 4 0\nLOCKS 0 \nVIEW\n");
    EXPECT_EQ(textFromView(kMelody, {0, 1}, &kShown),
              "100 4 4 2\n0 1 60 90 0 0 0\n1 1 62 90 0 1 0\nLOCKS 2 0 1 \nVIEW\n120 3 4 1\n0.5 0.5 64 80 0 0 1\n");
    // Joining notes already in text form must give the same text as writing from the phrases.
    EXPECT_EQ(viewTextFromNotes(textFromPhrase(kMelody), {1}, textFromPhrase(kShown)), textFromView(kMelody, {1}, &kShown));
}

TEST(ViewText, RoundTripGivesBackMelodyLocksAndShownProposal) {
    // Values near the edges: the second note ends at 255.75 + 0.25 = 256, and the first carries id
    // 65535.
    const Phrase busy = phrase(97.5, 7, 8,
                               {note(0, 0.25, 0).velocity(1).channel(15).id(65535).marked(),
                                note(255.75, 0.25, 127).velocity(127).channel(9).id(3)});
    const struct {
        const char* what;
        Phrase melody;
        LockSet locks;
        std::optional<Phrase> shown;
    } cases[] = {
        {"empty, nothing shown", Phrase{}, {}, std::nullopt},
        {"an empty proposal shown", kMelody, {}, Phrase{}},
        {"locks and a proposal", kMelody, {0, 1}, kShown},
        {"the highest id locked, a note at the end", busy, {3, 65535}, busy},
        {"locks naming no note", kMelody, {7, 4000000000u}, std::nullopt},
        {"as many locks as notes may be", kMelody, idsUpTo(kMaxNotes), kShown},
    };
    for (const auto& c : cases) {
        // Stale contents in all three fields: a case with no locks or no proposal passes only if
        // reading clears them.
        ViewFields read{kShown, {42}, kShown};
        const std::string text = textFromView(c.melody, c.locks, c.shown ? &*c.shown : nullptr);
        ASSERT_TRUE(viewFromText(text, read)) << c.what;
        expectSamePhrase(read.melody, c.melody, c.what);
        EXPECT_EQ(read.locks, c.locks) << c.what;
        // No proposal and an empty one both read back as an empty phrase.
        expectSamePhrase(read.shown, c.shown.value_or(Phrase{}), c.what);
    }
}

TEST(ViewText, MoreLocksThanNotesMayBeReadAsNone) {
    ViewFields read{kMelody, {42}, kShown};
    // One lock above kMaxNotes still reads successfully, but the set comes back empty and the
    // earlier 42 is gone.
    ASSERT_TRUE(viewFromText(textFromView(kMelody, idsUpTo(kMaxNotes + 1), nullptr), read));
    EXPECT_TRUE(read.locks.empty());
}

TEST(ViewText, ATextWithoutBothMarkersLeavesTheFieldsAlone) {
    // A missing or misspelt marker gives false, not an exception.
    for (const char* text : {"", "LOCKS", "100 4 4 0\nLOCKS 0 \nVIEX\n", "100 4 4 0\nLOCK 0 \nVIEW\n"}) {
        ViewFields read{kMelody, {1}, kShown};
        EXPECT_FALSE(viewFromText(text, read)) << text;
        expectSamePhrase(read.melody, kMelody, text);
        EXPECT_EQ(read.locks, LockSet{1}) << text;
        expectSamePhrase(read.shown, kShown, text);
    }
}

TEST(ViewText, ARefusedPhraseThrowsTheNotesReadersMessageAndKeepsWhatWasRead) {
    const std::string badShown = "100 4 4 1\n0 0 60 90 0 0 0\n";  // a note of length 0
    std::string message;
    try {
        phraseFromText(badShown);
    } catch (const std::runtime_error& e) {
        message = e.what();
    }
    // An empty message would mean the notes reader accepted the text, leaving nothing to compare
    // below.
    ASSERT_FALSE(message.empty());

    ViewFields read{Phrase{}, {}, kShown};
    try {
        // Melody and locks are stored before the proposal is parsed, so they keep their new values
        // when it throws.
        viewFromText(textFromPhrase(kMelody) + "LOCKS 1 1 \nVIEW\n" + badShown, read);
        ADD_FAILURE() << "a refused proposal is not read";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), message);
    }
    expectSamePhrase(read.melody, kMelody, "the melody before it");
    EXPECT_EQ(read.locks, LockSet{1});
    expectSamePhrase(read.shown, kShown, "left as it was");

    // Here the melody itself is refused, so the locks after it are never reached and 5 stays.
    ViewFields first{kShown, {5}, kShown};
    EXPECT_THROW(viewFromText(badShown + "LOCKS 0 \nVIEW\n", first), std::runtime_error);
    expectSamePhrase(first.melody, kShown, "a refused melody stops the reading");
    EXPECT_EQ(first.locks, LockSet{5});
}

}  // namespace
}  // namespace ensemble
