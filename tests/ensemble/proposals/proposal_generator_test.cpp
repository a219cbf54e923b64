#include "ensemble/proposals/proposal_generator.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <stdexcept>
#include <string>

#include "ensemble/drums/drum_grid.hpp"
#include "ensemble/texts/notes_text.hpp"
#include "tests/ensemble/proposal_fixtures.hpp"
#include "tests/ensemble/proposal_reference.hpp"

using ensemble::generateProposal;
using ensemble::Note;
using ensemble::Phrase;
using ensemble::Settings;
using fixtures::note;

namespace {

// Settings that move starts only toward the drums: no jitter.
Settings still() {
    Settings s = ensemble::defaultSettings();
    s.values[ensemble::kHumanize] = 0.0f;
    return s;
}

Phrase phraseOf(std::vector<Note> notes) {
    Phrase p;
    p.notes = std::move(notes);
    p.numerator = 6;
    p.denominator = 8;
    p.notice = "aviso";
    return p;
}

const Note& byId(const Phrase& p, uint32_t id) {
    for (const Note& n : p.notes)
        if (n.id == id) return n;
    throw std::logic_error("no note " + std::to_string(id));
}

// A 4-beat loop at 100 BPM with one hit at beat 2.
ensemble::DrumLoop hitAtTwo() { return fixtures::drums(2.4, {1.2}); }

void expectSamePhrase(const Phrase& fast, const Phrase& plain, const std::string& what) {
    ASSERT_EQ(fast.notes.size(), plain.notes.size()) << what;
    for (size_t i = 0; i < fast.notes.size(); ++i) {
        const Note& a = fast.notes[i];
        const Note& b = plain.notes[i];
        ASSERT_TRUE(a == b) << what << ", note " << i << ": id " << a.id << " start " << a.start
                            << " length " << a.length << " velocity " << a.velocity << " vs id "
                            << b.id << " start " << b.start << " length " << b.length
                            << " velocity " << b.velocity;
    }
    EXPECT_EQ(fast.tempo, plain.tempo) << what;
}

// Runs both generators on one input; both refuse or both give the same bits.
void compareWithPlainScan(const Phrase& phrase, const Settings& settings,
                          const ensemble::DrumLoop& drums, const std::string& what) {
    for (int number = 1; number <= 3; ++number) {
        std::string fastError, plainError;
        Phrase fast, plain;
        try {
            fast = generateProposal(phrase, settings, number, drums);
        } catch (const std::runtime_error& e) {
            fastError = e.what();
        }
        try {
            plain = straightforward::generateProposal(phrase, settings, number, drums);
        } catch (const std::runtime_error& e) {
            plainError = e.what();
        }
        ASSERT_EQ(fastError, plainError) << what;
        if (fastError.empty()) expectSamePhrase(fast, plain, what + ", proposal " + std::to_string(number));
    }
}

}  // namespace

TEST(ProposalGenerator, OneNotePulledTowardTheOnlyHit) {
    const Phrase melody = phraseOf({note(1.9, 1.0, 60).id(7)});
    Settings s = still();
    s.values[ensemble::kTempo] = 100.0f;
    const Phrase out = generateProposal(melody, s, 1, hitAtTwo());
    ASSERT_EQ(out.notes.size(), 1u);
    EXPECT_NEAR(out.notes[0].start, 1.9118125, 1e-12);
    EXPECT_EQ(out.notes[0].pitch, 60);
    EXPECT_EQ(out.notes[0].id, 7u);
    EXPECT_EQ(out.numerator, 6);
    EXPECT_EQ(out.denominator, 8);
    EXPECT_EQ(out.notice, "aviso");
}

TEST(ProposalGenerator, UnchangedCopyWithTheTempoWhenThereIsNothingToFollow) {
    const Phrase melody =
        phraseOf({note(2.0, 1.0, 62).velocity(90).id(5), note(1.0, 1.0, 60).velocity(90).id(3)});
    Settings s = still();
    s.values[ensemble::kTempo] = 133.0f;
    ensemble::DrumLoop noHits = hitAtTwo();
    noHits.hits.clear();
    ensemble::DrumLoop noAudio = hitAtTwo();
    noAudio.audio.reset();
    for (const ensemble::DrumLoop* drums : {&noHits, &noAudio}) {
        const Phrase out = generateProposal(melody, s, 2, *drums);
        EXPECT_EQ(out.notes, melody.notes);  // not even sorted
        EXPECT_EQ(out.tempo, 133.0);
    }
    EXPECT_EQ(generateProposal(melody, s, 4, hitAtTwo()).notes, melody.notes);
    EXPECT_EQ(generateProposal(melody, s, 0, hitAtTwo()).notes, melody.notes);
}

TEST(ProposalGenerator, PreserveAllKeepsEveryNoteSortedByStartThenId) {
    const Phrase melody = phraseOf({note(2.0, 3.0, 62).velocity(90).id(5),
                                    note(1.0, 30.0, 60).velocity(10).id(3),
                                    note(2.0, 0.5, 64).velocity(127).id(1)});
    Settings s = ensemble::defaultSettings();
    s.values[ensemble::kPreserve] = 100.0f;
    s.values[ensemble::kHumanize] = 20.0f;
    for (int number = 1; number <= 3; ++number) {
        const Phrase out = generateProposal(melody, s, number, hitAtTwo());
        EXPECT_EQ(out.notes, (std::vector<Note>{melody.notes[1], melody.notes[2], melody.notes[0]}));
        EXPECT_EQ(out.tempo, 100.0);
    }
}

TEST(ProposalGenerator, LockedNotesStayAndTheirChordMovesNot) {
    // A chord at beat 1 with its middle note locked, a note that rings into a later
    // locked note of its pitch, and a hit at 1.2 pulling everything near it.
    const Phrase melody = phraseOf({note(1.0, 1.0, 60).velocity(20), note(1.0, 1.0, 64).velocity(20).id(1),
                                    note(1.0, 1.0, 67).velocity(20).id(2),
                                    note(0.0, 3.0, 72).velocity(20).id(3),
                                    note(2.0, 1.0, 72).velocity(20).id(4)});
    Settings s = still();
    s.values[ensemble::kTempo] = 120.0f;
    s.values[ensemble::kGate] = 0.0f;
    s.values[ensemble::kLength] = 150.0f;
    s.values[ensemble::kAccent] = 100.0f;
    s.values[ensemble::kStrength] = 100.0f;
    s.locks = {1, 4};
    const ensemble::DrumLoop drums = fixtures::drums(2.0, {0.6});  // beat 1.2
    for (int number = 1; number <= 3; ++number) {
        const Phrase out = generateProposal(melody, s, number, drums);
        EXPECT_EQ(byId(out, 1), melody.notes[1]);
        EXPECT_EQ(byId(out, 4), melody.notes[4]);
        for (uint32_t id : {0u, 2u}) {
            const Note& n = byId(out, id);
            EXPECT_EQ(n.start, 1.0);
            EXPECT_GT(n.length, 1.0);
            EXPECT_GT(n.velocity, 20);
        }
        const Note& cut = byId(out, 3);
        EXPECT_EQ(cut.length, 2.0 - cut.start);
    }
    // Unlocked, the chord follows the hit as one.
    s.locks.clear();
    const Phrase free = generateProposal(melody, s, 1, drums);
    EXPECT_GT(byId(free, 0).start, 1.0);
    EXPECT_EQ(byId(free, 0).start, byId(free, 1).start);
    EXPECT_EQ(byId(free, 0).start, byId(free, 2).start);
}

TEST(ProposalGenerator, GateCutsTailsBeforeTheNextHit) {
    // A hit at beat 1, out of reach of a note at beat 0, so the note does not move.
    const Phrase melody = phraseOf({note(0.0, 2.0, 60).velocity(90)});
    const ensemble::DrumLoop drums = fixtures::drums(2.0, {0.5});
    Settings s = still();
    s.values[ensemble::kTempo] = 120.0f;
    const Phrase gated = generateProposal(melody, s, 1, drums);
    EXPECT_EQ(gated.notes[0].start, 0.0);
    const double Y = 0.45 * 0.75 * 0.35;
    EXPECT_NEAR(gated.notes[0].length, 0.65 + 0.35 * (1.0 - Y), 1e-12);
    s.values[ensemble::kGate] = 0.0f;
    EXPECT_EQ(generateProposal(melody, s, 1, drums).notes[0].length, 2.0);
    s.values[ensemble::kLength] = 50.0f;
    EXPECT_NEAR(generateProposal(melody, s, 1, drums).notes[0].length, 2.0 - 1.0 * 0.35, 1e-12);
}

TEST(ProposalGenerator, NotesEndByTheLastBeatAndLastAtMostSixteen) {
    const Phrase melody =
        phraseOf({note(255.0, 4.0, 60).velocity(90), note(10.0, 20.0, 62).velocity(90).id(1)});
    Settings s = still();
    s.values[ensemble::kStrength] = 0.0f;
    s.values[ensemble::kGate] = 0.0f;
    const Phrase out = generateProposal(melody, s, 1, hitAtTwo());
    EXPECT_EQ(byId(out, 0).start + byId(out, 0).length, 256.0);
    EXPECT_EQ(byId(out, 1).length, 16.0);
}

// Groups a tick apart in the last ticks before beat 256 push each other toward the end:
// however close, every note of every proposal ends by beat 256, so that the proposal
// can be stored and read back as a notes text.
TEST(ProposalGenerator, NotesInTheLastTicksStillEndByBeat256) {
    const double tick = 1.0 / 960.0;
    for (int last = 1; last <= 20; ++last) {
        for (int gap : {8, 9, 12, 20}) {
            // Starts in eighths of a tick before the end; the earlier note ends before the later starts.
            const double b = 256.0 - last * tick / 8.0, a = b - gap * tick / 8.0;
            const Phrase melody = phraseOf({note(a, tick / 4.0, 60), note(b, 256.0 - b, 62).id(1)});
            for (int number = 1; number <= 3; ++number) {
                const Phrase out = generateProposal(melody, ensemble::defaultSettings(), number, hitAtTwo());
                for (const Note& n : out.notes)
                    EXPECT_LE(n.start + n.length, 256.0)
                        << "last " << last << " gap " << gap << " proposal " << number << " id " << n.id;
                EXPECT_NO_THROW(ensemble::phraseFromText(ensemble::textFromPhrase(out)));
            }
        }
    }
}

TEST(ProposalGenerator, ModesMakeTheirOwnTargets) {
    // Hits at beats 0 and 0.3 of a 4-beat loop, a note at 0.22, reach half a beat.
    const ensemble::DrumLoop drums = fixtures::drums(2.0, {0.0, 0.15});
    const Phrase melody = phraseOf({note(0.22, 0.05, 60).velocity(90)});
    Settings s = still();
    s.values[ensemble::kTempo] = 120.0f;
    s.values[ensemble::kMaxShift] = 2.0f;
    const double Y = 0.45 * 0.75 * 0.35;
    const double hit = ensemble::drumGrid(drums, 0, 120.0, 0.0)[1].beat;
    // Seguir: the hit at 0.3 is nearer than the one at 0.
    EXPECT_NEAR(generateProposal(melody, s, 1, drums).notes[0].start, 0.22 + (hit - 0.22) * Y, 1e-12);
    // Sincopar: 0.25 and 0.05 sit too close to a hit; 0.55 is the only target in reach.
    s.values[ensemble::kMode] = 2.0f;
    EXPECT_NEAR(generateProposal(melody, s, 1, drums).notes[0].start, 0.22 + (hit + 0.25 - 0.22) * Y, 1e-12);
    // Responder: the middle of the gaps, 0.15 (closer than 0.2 to its successor: none) and 2.15.
    s.values[ensemble::kMode] = 1.0f;
    const Phrase responder = generateProposal(phraseOf({note(2.0, 0.05, 60).velocity(90)}), s, 1, drums);
    EXPECT_NEAR(responder.notes[0].start, 2.0 + (hit + (4.0 - hit) / 2.0 - 2.0) * Y, 1e-12);
}

TEST(ProposalGenerator, VelocityPullIsFormedInSinglePrecision) {
    // (90 - 1) x 1.12359548 is exactly 100 in single precision, just below in double:
    // the velocity lands on 1.5 and rounds up.
    const Phrase melody = phraseOf({note(0.0, 0.5, 60).velocity(1)});
    Settings s = still();
    s.values[ensemble::kPreserve] = 0.0f;
    s.values[ensemble::kAccent] = 1.12359548f;
    const Phrase out = generateProposal(melody, s, 1, hitAtTwo());  // nothing in reach: w = 90
    EXPECT_EQ(out.notes[0].velocity, 2);
}

TEST(ProposalGenerator, ResponderFallsBackToTheGridWhenNoGapIsWideEnough) {
    std::vector<double> times;
    for (int i = 0; i < 32; ++i) times.push_back(i * 0.0625);  // every eighth of a beat at 120 BPM
    const ensemble::DrumLoop drums = fixtures::drums(2.0, times);
    std::mt19937 rng(5);
    const Phrase melody = fixtures::randomPhrase(rng, 40, 16.0);
    Settings s = ensemble::defaultSettings();
    s.values[ensemble::kTempo] = 120.0f;
    s.values[ensemble::kMaxShift] = 0.0f;
    const Phrase seguir = generateProposal(melody, s, 3, drums);
    s.values[ensemble::kMode] = 1.0f;
    EXPECT_EQ(generateProposal(melody, s, 3, drums).notes, seguir.notes);
    EXPECT_NE(seguir.notes, generateProposal(melody, s, 0, drums).notes);
}

TEST(ProposalGenerator, SameInputsSameBitsAndTheSeedOnlyStirsJitterAndExploration) {
    std::mt19937 rng(11);
    const Phrase melody = fixtures::randomPhrase(rng, 200, 64.0);
    const ensemble::DrumLoop drums = fixtures::randomDrums(rng, 64, 4.8);
    Settings s = ensemble::defaultSettings();
    s.values[ensemble::kHumanize] = 20.0f;
    s.values[ensemble::kMaxShift] = 3.0f;  // a reach of a beat leaves room to explore
    for (int number = 1; number <= 3; ++number)
        EXPECT_TRUE(generateProposal(melody, s, number, drums).notes ==
                    generateProposal(melody, s, number, drums).notes);
    const Phrase first = generateProposal(melody, s, 1, drums);
    EXPECT_TRUE(first.notes != generateProposal(melody, s, 2, drums).notes);
    Settings other = s;
    other.values[ensemble::kSeed] = 2.0f;
    EXPECT_TRUE(first.notes != generateProposal(melody, other, 1, drums).notes);

    // Without jitter only the third proposal's exploration hears the seed.
    s.values[ensemble::kHumanize] = 0.0f;
    other.values[ensemble::kHumanize] = 0.0f;
    EXPECT_TRUE(generateProposal(melody, s, 1, drums).notes == generateProposal(melody, other, 1, drums).notes);
    EXPECT_TRUE(generateProposal(melody, s, 3, drums).notes != generateProposal(melody, other, 3, drums).notes);
}

TEST(ProposalGenerator, JitterAloneStaysWithinTheHumanizeRange) {
    // No pull at all: the first two proposals differ only by their jitter.
    std::vector<Note> notes;
    for (uint32_t i = 0; i < 32; ++i) notes.push_back(note(i * 1.0, 0.5, 60).velocity(90).id(i));
    const Phrase melody = phraseOf(notes);
    Settings s = ensemble::defaultSettings();
    s.values[ensemble::kStrength] = 0.0f;
    s.values[ensemble::kHumanize] = 20.0f;
    s.values[ensemble::kPreserve] = 0.0f;
    const double most = 20.0 * 0.001 * 100.0 / 60.0;
    const ensemble::DrumLoop drums = hitAtTwo();
    const Phrase one = generateProposal(melody, s, 1, drums);
    const Phrase two = generateProposal(melody, s, 2, drums);
    int differing = 0;
    for (uint32_t i = 0; i < 32; ++i) {
        EXPECT_LE(std::fabs(byId(one, i).start - i), most + 1e-12);
        EXPECT_LE(std::fabs(byId(two, i).start - i), most + 1e-12);
        differing += byId(one, i).start != byId(two, i).start;
    }
    EXPECT_GT(differing, 28);
}

TEST(ProposalGenerator, RefusesWhenNoHitLiesInsideTheLoop) {
    // One bar at 120 BPM is 2 seconds; the only hit comes at 3 seconds.
    const ensemble::DrumLoop drums = fixtures::drums(4.0, {3.0});
    Settings s = ensemble::defaultSettings();
    s.values[ensemble::kTempo] = 120.0f;
    s.values[ensemble::kBars] = 1.0f;
    try {
        generateProposal(phraseOf({}), s, 1, drums);
        FAIL() << "no refusal";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "No hay golpes dentro del loop elegido. Revisa COMPASES y DESFASE.");
    }
    s.values[ensemble::kBars] = 2.0f;
    EXPECT_NO_THROW(generateProposal(phraseOf({}), s, 1, drums));
}

// The faster target, tail and overlap searches against the plain scans, on inputs
// made to hit their corners: chords and notes a tick apart, exact ties of cost,
// dense and sparse grids, hits beyond the loop, every mode and parameter range.
TEST(ProposalGenerator, SameResultAsThePlainScanOnRandomInputs) {
    std::mt19937 rng(20240611);
    for (int round = 0; round < 4000; ++round) {
        const size_t notes = rng() % 4 == 0 ? rng() % 600 : rng() % 60;
        const double beats = rng() % 3 == 0 ? 260.0 : 4.0 + rng() % 40;
        Phrase melody = fixtures::randomPhrase(rng, notes, beats);
        const size_t hits = rng() % 4 == 0 ? 1 + rng() % 800 : 1 + rng() % 24;
        const double seconds = 0.3 + double(rng() % 1000) / 1000.0 * (rng() % 2 ? 4.0 : 30.0);
        const ensemble::DrumLoop drums = fixtures::randomDrums(rng, hits, seconds);
        const Settings s = fixtures::randomSettings(rng, melody.notes);
        compareWithPlainScan(melody, s, drums, "round " + std::to_string(round));
        if (HasFatalFailure()) return;
    }
}

TEST(ProposalGenerator, SameResultAsThePlainScanAtFullSize) {
    std::mt19937 rng(77);
    for (int round = 0; round < 6; ++round) {
        const Phrase melody = fixtures::randomPhrase(rng, ensemble::kMaxNotes, 256.0);
        const ensemble::DrumLoop drums = fixtures::randomDrums(rng, 2048, round % 2 ? 16.0 : 60.0);
        Settings s = fixtures::randomSettings(rng, melody.notes);
        s.values[ensemble::kMode] = float(round % 3);
        s.values[ensemble::kBars] = 0.0f;
        compareWithPlainScan(melody, s, drums, "round " + std::to_string(round));
        if (HasFatalFailure()) return;
    }
}
