// The preview's notes on the plug-in's MIDI output, for the instrument after it: where
// and how each note leaves, SOLO MIDI, and that no note is ever left hanging.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <utility>

#include "audio_fixture.hpp"
#include "ensemble/texts/notes_text.hpp"

namespace trevola::testing {
namespace {

using namespace ensemble;

constexpr size_t kBeat120 = 24000;  // samples per beat at 120 BPM and 48 kHz

bool isOn(const MidiOut& m) { return (m.status & 0xF0) == 0x90 && m.data2 > 0; }
bool isOff(const MidiOut& m) { return (m.status & 0xF0) == 0x80 || ((m.status & 0xF0) == 0x90 && m.data2 == 0); }

// Per channel and pitch, note-ons less note-offs; fails where an off comes for a note
// that was not on.
std::map<std::pair<int, int>, int> held(const std::vector<MidiOut>& out) {
    std::map<std::pair<int, int>, int> count;
    for (const MidiOut& m : out) {
        const std::pair<int, int> key{m.status & 0x0F, m.data1};
        if (isOn(m)) ++count[key];
        if (isOff(m)) {
            EXPECT_GT(count[key], 0) << "a note-off at frame " << m.frame << " for a note not on";
            --count[key];
        }
        if (count[key] == 0) count.erase(key);
    }
    return count;
}

class NoteOutput : public AudioTest {
protected:
    std::vector<MidiOut> ons() {
        std::vector<MidiOut> list;
        for (const MidiOut& m : host.midiOut())
            if (isOn(m)) list.push_back(m);
        return list;
    }
    // Two long notes on the output, then `interrupt`, then two blocks: both have had
    // their note-off, once (whatever a new phrase started meanwhile).
    void expectReleasedAfter(const std::function<void()>& interrupt) {
        set(kTempo, 120);
        publish(makeSet({note(0, 8, 60).channel(3), note(0, 8, 67)}, 8));
        set(kPlay, 1);
        render(kBeat120);
        ASSERT_EQ(held(host.midiOut()).size(), 2u) << "the notes are out";
        const size_t mark = host.midiOut().size();
        interrupt();
        render(1024);
        const std::vector<MidiOut> out = host.midiOut();
        held(out);  // no note-off for a note that was not on
        int released = 0;
        for (size_t i = mark; i < out.size(); ++i)
            if (isOff(out[i]) && ((out[i].status & 0x0F) == 3 ? out[i].data1 == 60 : out[i].data1 == 67)) ++released;
        EXPECT_EQ(released, 2);
    }
};

TEST_F(NoteOutput, EachNoteLeavesAtItsSampleWithItsChannelPitchAndVelocity) {
    set(kTempo, 120);
    set(kLoop, 0);
    publish(makeSet({note(0, 1, 60).velocity(90).channel(2), note(1.5, 0.5, 64).velocity(50), note(2.25, 0.25, 200)}, 3));
    set(kPlay, 1);
    render(4 * kBeat120);

    const std::vector<MidiOut> out = host.midiOut();
    ASSERT_EQ(out.size(), 4u) << "a pitch no instrument can play stays in";
    const struct {
        uint8_t status, pitch, velocity;
        double beat;
    } expected[] = {{0x92, 60, 90, 0}, {0x82, 60, 0, 1}, {0x90, 64, 50, 1.5}, {0x80, 64, 0, 2}};
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(out[i].status, expected[i].status);
        EXPECT_EQ(out[i].data1, expected[i].pitch);
        EXPECT_EQ(out[i].data2, expected[i].velocity);
        EXPECT_NEAR(double(out[i].frame), expected[i].beat * kBeat120, 1.0);
    }
}

TEST_F(NoteOutput, SoloMidiSilencesThePhraseVoicesOnly) {
    set(kTempo, 120);
    set(kMidiOnly, 1);
    publish(makeSet({note(0, 4, 60)}, 4));
    set(kPlay, 1);
    render(kBeat120, {noteOn(kBeat120 / 2, 72)});
    EXPECT_EQ(ons().size(), 2u) << "the phrase's note and the key played, both out";
    EXPECT_TRUE(silent(0, kBeat120 / 2 + 1)) << "no guide voice for the phrase";
    EXPECT_GT(loudest(kBeat120 / 2 + 1, kBeat120), 0.001f) << "the key played is still heard";

    set(kMidiOnly, 0);
    clearOutput();
    render(4096);
    EXPECT_GT(loudest(2048, 4096), 0.001f) << "the phrase's voice comes back";
}

// What the musician plays reaches the instrument after the plug-in, at its own frame.
TEST_F(NoteOutput, TheKeyboardPassesThrough) {
    render(2048, {noteOn(700, 64, 80, 1), midi(900, {0xB1, 64, 127}), noteOff(1500, 64, 1)});
    const std::vector<MidiOut> out = host.midiOut();
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].frame, 700u);
    EXPECT_EQ(out[0].status, 0x91);
    EXPECT_EQ(out[1].status, 0xB1);
    EXPECT_EQ(out[2].frame, 1500u);
    EXPECT_EQ(out[2].data1, 64);
}

// Every way the preview can stop short while notes are out.
TEST_F(NoteOutput, StopReleasesEveryNote) {
    expectReleasedAfter([&] { set(kPlay, 0); });
}
TEST_F(NoteOutput, ChangeOfProposalReleasesEveryNote) {
    expectReleasedAfter([&] { set(kVariation, 2); });
}
TEST_F(NoteOutput, ChangeOfTempoReleasesEveryNote) {
    expectReleasedAfter([&] { set(kTempo, 90); });
}
TEST_F(NoteOutput, BypassReleasesEveryNote) {
    expectReleasedAfter([&] { set(kBypass, 1); });
}
TEST_F(NoteOutput, RewindReleasesEveryNote) {
    expectReleasedAfter([&] { ws().rewindRequest.store(0.0f); });
}
TEST_F(NoteOutput, DeactivateReleasesEveryNoteInTheFirstBlockAfter) {
    expectReleasedAfter([&] {
        host.deactivate();
        host.activate();
    });
    for (const MidiOut& m : host.midiOut())
        if (isOff(m)) EXPECT_EQ(m.frame, kBeat120) << "at the start of the first block after";
}
TEST_F(NoteOutput, StateLoadReleasesEveryNote) {
    expectReleasedAfter([&] {
        Phrase phrase;
        phrase.notes = {note(0, 1, 48)};
        phrase.tempo = 120;
        host.setState("notes", textFromPhrase(phrase).c_str());
        ASSERT_TRUE(host.waitIdle());
    });
}
TEST_F(NoteOutput, ThePassEndReleasesEveryNote) {
    set(kLoop, 0);
    expectReleasedAfter([&] { render(8 * kBeat120); });
    EXPECT_EQ(param(kPlay), 0.0f);
}

// A host takes only so many messages a block: the note-offs it could not take go out
// at the start of the next blocks, none lost, none twice.
TEST_F(NoteOutput, NoteOffsAHostCouldNotTakeGoInTheNextBlocks) {
    set(kTempo, 120);
    std::vector<Note> chord;
    for (int p = 0; p < 6; ++p) chord.push_back(note(0, 8, 60 + p));
    publish(makeSet(chord, 8));
    set(kPlay, 1);
    render(512);
    ASSERT_EQ(held(host.midiOut()).size(), 6u);
    host.limitMidiOut(2);
    set(kPlay, 0);
    render(512);
    EXPECT_EQ(held(host.midiOut()).size(), 4u);
    render(4 * 512);
    EXPECT_TRUE(held(host.midiOut()).empty());
    EXPECT_EQ(host.midiOut().size(), 12u);
}

}  // namespace
}  // namespace trevola::testing
