/*
 * Checks the event lists and the four-slot proposal sets in two ways: against small cases with
 * written-out results, and against the plain versions in the straightforward namespace on random
 * input. Where a build may refuse, both sides run in their own try block and their messages are
 * compared first; contents are compared only if neither refused. Events pass through a local
 * struct that can be compared and printed. Comparisons are exact, with no tolerance, because the
 * faster code is expected to give the same bits.
 */
#include "ensemble/proposals/proposal_set.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <stdexcept>
#include <string>

#include "ensemble/proposals/proposal_generator.hpp"
#include "tests/ensemble/proposal_fixtures.hpp"
#include "tests/ensemble/proposal_reference.hpp"

using ensemble::buildProposalSet;
using ensemble::Note;
using ensemble::Phrase;
using ensemble::PlayEvent;
using ensemble::playEvents;
using ensemble::ProposalSet;
using fixtures::note;

namespace {

// Stand-alone copy of an event's fields, giving the tests equality and readable failure output
// without asking either of PlayEvent. Its int members print as numbers.
struct Ev {
    double beat;
    int pitch, velocity, channel, on;
};

std::vector<Ev> plain(const std::vector<PlayEvent>& events) {
    std::vector<Ev> out;
    for (const PlayEvent& e : events) out.push_back({e.beat, e.pitch, e.velocity, e.channel, e.on});
    return out;
}

// Must stay in the same namespace as Ev, since vector comparison finds it through the argument
// type. Beats are compared as numbers, so 0.0 and -0.0 count as equal here.
bool operator==(const Ev& a, const Ev& b) {
    return a.beat == b.beat && a.pitch == b.pitch && a.velocity == b.velocity &&
           a.channel == b.channel && a.on == b.on;
}

// Lets the test library print the differing events when a vector comparison fails; like the
// equality operator, it is found through Ev's namespace.
std::ostream& operator<<(std::ostream& os, const Ev& e) {
    return os << "{" << e.beat << " " << e.pitch << " " << e.velocity << " " << e.channel << " "
              << e.on << "}";
}

}  // namespace

TEST(PlayEvents, ReleasesBeforeTheNextNoteAtTheSameBeatAndKeepsChordOrder) {
    Phrase p;
    p.notes = {note(0.0, 2.0, 60), note(2.0, 1.0, 60).velocity(90).id(1).channel(3),
               note(2.0, 1.0, 64).velocity(80).id(2), note(2.0, 1.0, 55).velocity(70).id(3)};
    // At beat 2 the release of the first note comes before the three new notes, which keep the
    // phrase's order 60, 64, 55 and are not sorted by pitch. The releases at beat 3 keep that
    // order too, and each carries its own note's channel.
    EXPECT_EQ(plain(playEvents(p)), (std::vector<Ev>{{0.0, 60, 100, 0, 1},
                                                     {2.0, 60, 0, 0, 0},
                                                     {2.0, 60, 90, 3, 1},
                                                     {2.0, 64, 80, 0, 1},
                                                     {2.0, 55, 70, 0, 1},
                                                     {3.0, 60, 0, 3, 0},
                                                     {3.0, 64, 0, 0, 0},
                                                     {3.0, 55, 0, 0, 0}}));
}

TEST(PlayEvents, SameOrderAsAStableSortOfTheEventsAsMade) {
    std::mt19937 rng(9);
    for (int round = 0; round < 300; ++round) {
        Phrase p = fixtures::randomPhrase(rng, rng() % 200, 8.0 + rng() % 40);
        // Only odd rounds are sorted, so even rounds feed the event builder whatever order the
        // random phrase has.
        if (round % 2) {
            // Ends landing on other notes' starts, and sorted phrases as proposals are.
            for (Note& n : p.notes) n.length = double(1 + rng() % 16) / 4.0;
            std::stable_sort(p.notes.begin(), p.notes.end(),
                             [](const Note& a, const Note& b) { return a.start < b.start; });
        }
        if (round % 5 == 0) {
            // Beats below zero and both zeros order as numbers do.
            for (Note& n : p.notes) n.start -= 10.0;
            if (!p.notes.empty()) p.notes[0].start = 0.0;
            // The two zeros are equal as numbers but differ in their bits, so an ordering built on
            // the raw bits would separate events that must tie and stay in phrase order.
            if (p.notes.size() > 1) p.notes[1].start = -0.0;
        }
        ASSERT_TRUE(plain(playEvents(p)) == plain(straightforward::playEvents(p))) << round;
    }
}

TEST(ProposalSet, PhraseBeatsAreTheMelodysWholeBars) {
    ensemble::Settings s = ensemble::defaultSettings();
    // With the gate on, the last note could be cut before the next hit and no longer end past 9.5,
    // which the check on the third proposal relies on.
    s.values[ensemble::kGate] = 0.0f;
    Phrase melody;
    // An empty melody has its end at 0, and the lower bound of 4 beats still gives it one bar.
    EXPECT_EQ(buildProposalSet(melody, s, {}).phraseBeats, (std::array<double, 4>{4, 4, 4, 4}));
    melody.notes = {note(9.0, 0.5, 60), note(1.0, 2.0, 62).id(1)};
    // The drums pull the last note later, past 9.5; the set keeps the melody's 12 beats.
    const ensemble::DrumLoop drums = fixtures::drums(2.4, {0.0, 0.72});  // beats 0 and 1.2 at 100 BPM
    const ProposalSet set = buildProposalSet(melody, s, drums);
    // Index 1 is the note from beat 9, although the melody lists it first: proposals come out
    // sorted by start.
    EXPECT_GT(set.phrases[3].notes[1].start + set.phrases[3].notes[1].length, 9.5);
    EXPECT_EQ(set.phraseBeats, (std::array<double, 4>{12, 12, 12, 12}));
    // An end exactly on a bar line must not add a bar: 12 / 4 is 3, and rounding up leaves it at
    // 3.
    melody.notes[0].length = 3.0;  // ends exactly at 12
    EXPECT_EQ(buildProposalSet(melody, s, {}).phraseBeats[0], 12.0);
}

TEST(ProposalSet, WithoutDrumsTheProposalsAreTheMelody) {
    Phrase melody;
    melody.tempo = 90.0;
    melody.numerator = 3;
    melody.notice = "aviso";
    // The notes are deliberately out of order by start, so the equality checks below also show
    // that without drums nothing is sorted.
    melody.notes = {note(1.0, 1.0, 60), note(0.5, 1.0, 62).id(1)};
    ensemble::Settings s = ensemble::defaultSettings();
    s.values[ensemble::kTempo] = 140.0f;
    const ProposalSet set = buildProposalSet(melody, s, {});
    EXPECT_EQ(set.loopBeats, 4.0);
    EXPECT_FALSE(set.drums.audio);
    for (int k = 0; k < ensemble::kSlotCount; ++k) {
        EXPECT_EQ(set.phrases[k].notes, melody.notes) << k;
        // The tempo is the one exception to the plain copy: every slot, the melody's included,
        // takes 140 from the settings instead of the melody's own 90.
        EXPECT_EQ(set.phrases[k].tempo, 140.0) << k;
        EXPECT_EQ(set.phrases[k].numerator, 3) << k;
        EXPECT_EQ(set.phrases[k].notice, "aviso") << k;
        EXPECT_EQ(plain(set.events[k]), plain(set.events[0])) << k;
    }
    EXPECT_EQ(set.events[0].size(), 4u);
}

TEST(ProposalSet, HoldsTheDrumsAndTheSlotsTheGeneratorMakes) {
    std::mt19937 rng(3);
    const Phrase melody = fixtures::randomPhrase(rng, 300, 32.0);
    const ensemble::DrumLoop drums = fixtures::randomDrums(rng, 40, 7.9);
    ensemble::Settings s = ensemble::defaultSettings();
    s.values[ensemble::kTempo] = 120.0f;
    s.values[ensemble::kMode] = 2.0f;
    const ProposalSet set = buildProposalSet(melody, s, drums);
    const ProposalSet plainSet = straightforward::buildProposalSet(melody, s, drums);
    // 7.9 seconds at 120 BPM is 15.8 beats; the loop is expected to come out at 16, a whole number
    // of 4-beat bars.
    EXPECT_EQ(set.loopBeats, 16.0);
    EXPECT_EQ(set.drums.audio, drums.audio);
    EXPECT_EQ(set.drums.hits, drums.hits);
    EXPECT_EQ(set.drums.name, "loop.wav");
    EXPECT_TRUE(set.phrases[0].notes == melody.notes);
    for (int k = 1; k < ensemble::kSlotCount; ++k) {
        // Each slot is checked against a separate generator call as well as the plain set, so work
        // shared inside the set build cannot alter a single proposal unnoticed.
        EXPECT_TRUE(set.phrases[k].notes == ensemble::generateProposal(melody, s, k, drums).notes) << k;
        EXPECT_TRUE(set.phrases[k].notes == plainSet.phrases[k].notes) << k;
        EXPECT_TRUE(plain(set.events[k]) == plain(playEvents(set.phrases[k]))) << k;
    }
}

// The set's generator shares work between its three proposals; each must still be
// the plain scan's, on inputs of every kind.
TEST(ProposalSet, SameSetAsThePlainBuildOnRandomInputs) {
    std::mt19937 rng(31);
    for (int round = 0; round < 400; ++round) {
        const Phrase melody = fixtures::randomPhrase(rng, rng() % 4 == 0 ? rng() % 500 : rng() % 50,
                                                     rng() % 3 == 0 ? 260.0 : 4.0 + rng() % 40);
        const ensemble::DrumLoop drums =
            fixtures::randomDrums(rng, 1 + rng() % (rng() % 4 == 0 ? 600 : 20), 0.3 + (rng() % 1000) / 50.0);
        const ensemble::Settings s = fixtures::randomSettings(rng, melody.notes);
        // An empty string means the build did not throw. Only runtime_error counts as a refusal;
        // an exception of another type escapes and fails the test.
        std::string fastError, plainError;
        ProposalSet fast, plainSet;
        try {
            fast = buildProposalSet(melody, s, drums);
        } catch (const std::runtime_error& e) {
            fastError = e.what();
        }
        try {
            plainSet = straightforward::buildProposalSet(melody, s, drums);
        } catch (const std::runtime_error& e) {
            plainError = e.what();
        }
        ASSERT_EQ(fastError, plainError) << round;
        // After a refusal the assignment never took place, so both sets still hold their defaults
        // and there is nothing to compare.
        if (!fastError.empty()) continue;
        ASSERT_EQ(fast.loopBeats, plainSet.loopBeats) << round;
        ASSERT_EQ(fast.phraseBeats, plainSet.phraseBeats) << round;
        for (int k = 0; k < ensemble::kSlotCount; ++k) {
            ASSERT_TRUE(fast.phrases[k].notes == plainSet.phrases[k].notes) << round << " slot " << k;
            ASSERT_EQ(fast.phrases[k].tempo, plainSet.phrases[k].tempo) << round << " slot " << k;
            ASSERT_TRUE(plain(fast.events[k]) == plain(plainSet.events[k])) << round << " slot " << k;
        }
    }
}

// A builder kept from set to set, building into one set again and again, must leave
// nothing of one build in the next: melodies large and small, sorted or not, with and
// without drums, refusals in between, and notices that come and go.
TEST(ProposalSet, BuilderKeptFromSetToSetBuildsWhatAFreshBuildDoes) {
    std::mt19937 rng(47);
    // Builder and result live outside the loop on purpose, while the fresh set is declared anew in
    // each round. Moving either inside would stop the test from noticing state carried over.
    ensemble::ProposalSetBuilder builder;
    ProposalSet reused;
    for (int round = 0; round < 300; ++round) {
        Phrase melody = fixtures::randomPhrase(rng, rng() % 3 == 0 ? rng() % 900 : rng() % 40, 4.0 + rng() % 250);
        if (rng() % 3 == 0)
            std::sort(melody.notes.begin(), melody.notes.end(),
                      [](const Note& a, const Note& b) { return a.start < b.start; });
        // About half the rounds leave the notice as the fixture made it, and the round number
        // makes each added one distinct, so text left from an earlier build shows up as a
        // mismatch.
        if (rng() % 2 == 0) melody.notice = "aviso " + std::to_string(round);
        melody.numerator = 2 + int(rng() % 6);
        const ensemble::DrumLoop drums =
            rng() % 5 == 0 ? ensemble::DrumLoop{}
                           : fixtures::randomDrums(rng, 1 + rng() % 300, 0.3 + (rng() % 1000) / 50.0);
        const ensemble::Settings s = fixtures::randomSettings(rng, melody.notes);
        std::string freshError, reusedError;
        ProposalSet fresh;
        try {
            fresh = buildProposalSet(melody, s, drums);
        } catch (const std::runtime_error& e) {
            freshError = e.what();
        }
        try {
            builder.build(melody, s, drums, reused);
        } catch (const std::runtime_error& e) {
            reusedError = e.what();
        }
        ASSERT_EQ(reusedError, freshError) << round;
        // The reused set is not reset after a refusal; whatever the failed build left in it goes
        // into the next round, which must still match a fresh build.
        if (!freshError.empty()) continue;
        ASSERT_EQ(reused.loopBeats, fresh.loopBeats) << round;
        ASSERT_EQ(reused.phraseBeats, fresh.phraseBeats) << round;
        ASSERT_EQ(reused.drums.audio, fresh.drums.audio) << round;
        ASSERT_EQ(reused.drums.hits, fresh.drums.hits) << round;
        ASSERT_EQ(reused.drums.name, fresh.drums.name) << round;
        for (int k = 0; k < ensemble::kSlotCount; ++k) {
            // The phrase's other fields are compared too, since a builder that refills only the
            // notes would keep an earlier round's meter or notice.
            const Phrase& a = reused.phrases[k];
            const Phrase& b = fresh.phrases[k];
            ASSERT_TRUE(a.notes == b.notes) << round << " slot " << k;
            ASSERT_EQ(a.tempo, b.tempo) << round << " slot " << k;
            ASSERT_EQ(a.numerator, b.numerator) << round << " slot " << k;
            ASSERT_EQ(a.denominator, b.denominator) << round << " slot " << k;
            ASSERT_EQ(a.notice, b.notice) << round << " slot " << k;
            ASSERT_TRUE(plain(reused.events[k]) == plain(fresh.events[k])) << round << " slot " << k;
        }
    }
}

TEST(ProposalSet, PassesTheRefusalOnEvenForAnEmptyMelody) {
    ensemble::Settings s = ensemble::defaultSettings();
    s.values[ensemble::kBars] = 1.0f;  // 2.4 s at 100 BPM; the only hit comes at 3 s
    const ensemble::DrumLoop drums = fixtures::drums(5.0, {3.0});
    for (const Phrase& melody : {Phrase{}, Phrase{{note(1.0, 1.0, 60)}, 100.0, 4, 4, ""}}) {
        try {
            buildProposalSet(melody, s, drums);
            // This records the failure without leaving the test, so the second melody is still
            // tried if the first is wrongly accepted.
            ADD_FAILURE() << "no refusal";
        } catch (const std::runtime_error& e) {
            // The expected text is written out in full, so a change to the wording of the refusal
            // has to be repeated here.
            EXPECT_STREQ(e.what(), "No hay golpes dentro del loop elegido. Revisa COMPASES y DESFASE.");
        }
    }
}
