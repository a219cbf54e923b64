// SEGUIR DAW: the preview on the song's transport (its position, relocations and loops,
// its stop) and the song's tempo taken as the plug-in's own, without making anything
// pending. With the switch off the song's transport changes nothing.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "audio_fixture.hpp"
#include "host/song_position.hpp"
#include "plugin_files.hpp"

namespace trevola::testing {
namespace {

using namespace ensemble;

constexpr double kBeat120 = 24000.0;  // samples per beat at 120 BPM and 48 kHz

// The song in 4/4 at `bpm`, at `beat` beats from bar 1, as a host reports it.
DISTRHO::TimePosition song(double beat, bool rolling, double bpm = 120.0) {
    return songPosition(beat, rolling, bpm, 48000.0);
}

class HostSync : public AudioTest {
protected:
    double songBeat = 0.0;
    bool rolling = false;
    double bpm = 120.0;
    uint64_t framesRun = 0;

    // Blocks of 512 with the song's position at each block's start, as hosts report it.
    void play(size_t blocks) {
        for (size_t b = 0; b < blocks; ++b) {
            host.setTimePosition(song(songBeat, rolling, bpm));
            host.run(left.data(), right.data(), 512);
            outLeft.insert(outLeft.end(), left.begin(), left.end());
            outRight.insert(outRight.end(), right.begin(), right.end());
            framesRun += 512;
            if (rolling) songBeat += 512 * bpm / 60.0 / 48000.0;
        }
    }
    // The note-ons that went out: pitch and the frame they left at.
    std::vector<std::pair<int, uint64_t>> ons() {
        std::vector<std::pair<int, uint64_t>> list;
        for (const MidiOut& m : host.midiOut())
            if ((m.status & 0xF0) == 0x90 && m.data2 > 0) list.push_back({m.data1, m.frame});
        return list;
    }
    int heldNotes() {
        int count = 0;
        for (const MidiOut& m : host.midiOut()) count += (m.status & 0xF0) == 0x90 ? 1 : -1;
        return count;
    }
    // A phrase of 8 beats with a note on each beat, pitch 60 + beat.
    void publishSteps() {
        std::vector<Note> steps;
        for (int b = 0; b < 8; ++b) steps.push_back(note(b, 0.5, 60 + b));
        publish(makeSet(steps, 8));
    }
};

TEST_F(HostSync, ThePhraseFollowsTheSongFromBar1AndRepeats) {
    set(kHostSync, 1);
    publishSteps();
    songBeat = 10.25;  // bar 3, beat 3 and a quarter: the phrase's beat 2.25
    rolling = true;
    play(300);  // 6.4 beats at 120 BPM, through the phrase's end at song beat 16

    const auto out = ons();
    ASSERT_GE(out.size(), 4u);
    // Song beat 11 is the phrase's beat 3, ..., song beat 16 its beat 0 again.
    const int expected[] = {63, 64, 65, 66, 67, 60};
    for (size_t i = 0; i < out.size() && i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(out[i].first, expected[i]);
        EXPECT_NEAR(double(out[i].second), (11 + double(i) - 10.25) * kBeat120, 2.0);
    }
    EXPECT_EQ(param(kPlay), 0.0f) << "the song's transport plays it, ESCUCHAR is not touched";
}

// A relocation or a loop of the host jumps with it: the notes that were out are let
// go at the jump and the phrase goes on from the song's new place.
TEST_F(HostSync, ARelocationJumpsWithTheSong) {
    set(kHostSync, 1);
    publishSteps();
    rolling = true;
    play(10);
    ASSERT_EQ(heldNotes(), 1) << "the note on beat 0 is out";
    const uint64_t jumpFrame = framesRun;
    songBeat = 4.75;  // backwards and forwards are the same to the phrase
    host.clearMidiOut();
    play(30);
    const std::vector<MidiOut> out = host.midiOut();
    ASSERT_GE(out.size(), 2u);
    EXPECT_EQ(out[0].status & 0xF0, 0x80) << "the note out is let go first";
    EXPECT_EQ(out[0].frame, jumpFrame);
    const auto after = ons();
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(after[0].first, 65) << "the phrase's beat 5, not the note before the jump";
    EXPECT_NEAR(double(after[0].second), double(jumpFrame) + 0.25 * kBeat120, 2.0);
}

TEST_F(HostSync, WhenTheSongStopsThePreviewStops) {
    set(kHostSync, 1);
    publishSteps();
    set(kPlay, 1);  // left on from before the song started
    rolling = true;
    play(10);
    ASSERT_EQ(heldNotes(), 1);
    host.clearRequests();
    rolling = false;
    play(2);
    EXPECT_EQ(heldNotes(), 0);
    EXPECT_EQ(param(kPlay), 0.0f);
    EXPECT_TRUE(requested(kPlay, 0.0f)) << "the host shows ESCUCHAR off";
    host.clearMidiOut();
    play(100);
    EXPECT_TRUE(host.midiOut().empty());
    EXPECT_TRUE(silent(outLeft.size() - 512, outLeft.size()));
}

// A new phrase arriving in the block the song stops in does not keep the preview going.
TEST_F(HostSync, TheSongStoppingAsANewPhraseArrivesStopsThePreview) {
    set(kHostSync, 1);
    publishSteps();
    set(kPlay, 1);
    rolling = true;
    play(10);
    publishSteps();
    rolling = false;
    play(1);
    EXPECT_EQ(param(kPlay), 0.0f);
    host.clearMidiOut();
    play(100);
    EXPECT_TRUE(host.midiOut().empty());
}

// With the song stopped, ESCUCHAR plays on the plug-in's own transport, from beat 0;
// with the switch off, a rolling song changes nothing at all.
TEST_F(HostSync, OwnTransportWhenTheSongIsStoppedOrNotFollowed) {
    for (const bool follow : {true, false}) {
        SCOPED_TRACE(follow ? "song stopped" : "not followed");
        set(kHostSync, follow ? 1.0f : 0.0f);
        set(kTempo, 120);
        publishSteps();
        set(kPlay, 1);
        rolling = !follow;
        songBeat = 5.5;
        host.clearMidiOut();
        play(100);
        const auto out = ons();
        ASSERT_GE(out.size(), 2u);
        EXPECT_EQ(out[0].first, 60);
        EXPECT_EQ(out[1].first, 61);
        EXPECT_NEAR(double(out[1].second - out[0].second), kBeat120, 1.0);
        set(kPlay, 0);
        play(1);
    }
}

// A host that reports no bars and beats still gives a position in frames: the phrase
// follows it at the typed tempo, which stays.
TEST_F(HostSync, AHostWithoutBarsIsFollowedByItsFramesAtTheTypedTempo) {
    set(kHostSync, 1);
    set(kTempo, 120);
    publishSteps();
    DISTRHO::TimePosition p;
    p.playing = true;
    p.frame = static_cast<uint64_t>(2.5 * kBeat120);
    p.bbt.valid = false;
    for (int b = 0; b < 100; ++b) {
        host.setTimePosition(p);
        host.run(left.data(), right.data(), 512);
        p.frame += 512;
    }
    const auto out = ons();
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out[0].first, 63);
    EXPECT_NEAR(double(out[0].second), 0.5 * kBeat120, 2.0);
    EXPECT_EQ(param(kTempo), 120.0f);
}

// Positions no host in order reports are taken as frames only, and the next good one is
// followed from where it says.
TEST_F(HostSync, ABrokenPositionIsTakenAsFramesAndTheNextGoodOneIsFollowed) {
    set(kHostSync, 1);
    set(kTempo, 120);
    publishSteps();
    const auto broken = [](auto spoil) {
        DISTRHO::TimePosition p = song(3.0, true);
        spoil(p);
        return p;
    };
    const DISTRHO::TimePosition cases[] = {
        broken([](DISTRHO::TimePosition& p) { p.bbt.tick = std::nan(""); }),
        broken([](DISTRHO::TimePosition& p) { p.bbt.bar = INT32_MIN; }),
        broken([](DISTRHO::TimePosition& p) { p.bbt.ticksPerBeat = 0.0; }),
        broken([](DISTRHO::TimePosition& p) { p.bbt.ticksPerBeat = 1e-300; }),
        broken([](DISTRHO::TimePosition& p) { p.bbt.beatsPerMinute = 1e9; }),
        broken([](DISTRHO::TimePosition& p) { p.bbt.beatsPerBar = -4.0f; }),
    };
    for (const DISTRHO::TimePosition& p : cases) {
        host.setTimePosition(p);
        host.run(left.data(), right.data(), 512);
        EXPECT_EQ(param(kTempo), 120.0f);
        EXPECT_TRUE(std::isfinite(param(kPosition)));
    }
    host.clearMidiOut();
    songBeat = 4.5;
    rolling = true;
    play(40);
    const auto out = ons();
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out[0].first, 65);
    EXPECT_NEAR(double(out[0].second), std::size(cases) * 512 + 0.5 * kBeat120, 2.0);
}

// The song's tempo, on real files: taken as `tempo` and shown to the host, the
// proposals made again by themselves and nothing pending, the preview going on; an
// echo of an earlier tempo from the host changes nothing.
class HostTempo : public HostSync {
protected:
    ScratchDir dir;
};

TEST_F(HostTempo, TheSongsTempoRebuildsWithoutMakingAnythingPending) {
    send("drums", writeBeatLoop(dir.file("beat.wav")));
    send("source", writeMelody(dir.file("song.mid"), fourNotes(120)));
    send("generate", "1");
    ASSERT_EQ(param(kDirty), 0.0f);
    const auto publications = [&] {
        std::lock_guard<std::mutex> lock(ws().mutex);
        return ws().publications;
    };
    const uint64_t madeBefore = publications();

    set(kHostSync, 1);
    set(kVariation, 1);
    rolling = true;
    bpm = 90.0;
    host.clearRequests();
    play(2);
    EXPECT_EQ(param(kTempo), 90.0f);
    EXPECT_TRUE(requested(kTempo, 90.0f));
    ASSERT_TRUE(host.waitIdle());
    EXPECT_EQ(publications(), madeBefore + 1) << "made again";
    const size_t sentBefore = ons().size();
    play(200);
    EXPECT_EQ(param(kDirty), 0.0f);
    EXPECT_EQ(param(kStatus), float(kStatusCurrent));
    EXPECT_EQ(statusText(), "Tempo del DAW: 90 BPM. Propuestas hechas de nuevo a ese tempo.");
    EXPECT_GT(ons().size(), sentBefore) << "the proposal goes on playing";
    EXPECT_NEAR(param(kPosition), 100.0 * songBeat / ws().published.load()->phraseBeats[1], 0.1);

    // The host hands an earlier value back, or a knob is turned: the song's stays.
    host.setParameter(kTempo, 100.0f);
    play(1);
    EXPECT_EQ(param(kTempo), 90.0f);
    EXPECT_EQ(param(kDirty), 0.0f);

    // Beyond the plug-in's range the song's tempo is taken at its limit; a tenth shows.
    bpm = 300.0;
    play(1);
    EXPECT_EQ(param(kTempo), 240.0f);
    bpm = 97.5;
    play(1);
    ASSERT_TRUE(host.waitIdle());
    EXPECT_EQ(statusText(), "Tempo del DAW: 97.5 BPM. Propuestas hechas de nuevo a ese tempo.");

    // Not followed: the song's tempo is not taken, and the typed one is the musician's.
    set(kHostSync, 0);
    bpm = 130.0;
    play(1);
    EXPECT_EQ(param(kTempo), 97.5f);
    host.setParameter(kTempo, 110.0f);
    EXPECT_EQ(param(kTempo), 110.0f);
    EXPECT_EQ(param(kDirty), 1.0f);
    // Through every rebuild and the switch going off, no note was left out.
    play(1);
    EXPECT_EQ(heldNotes(), 0);
}

}  // namespace
}  // namespace trevola::testing
