// The audio callback as a host drives it: keyboard voices, playback of the chosen
// slot on the plug-in's own transport, drums, bypass and the two meters.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "audio_fixture.hpp"

namespace trevola::testing {
namespace {

using namespace ensemble;

// At 120 BPM and 48 kHz one beat is 24000 samples; a pass of 8 beats plus the
// 0.15-beat tail lasts 195600 samples.
constexpr size_t kBeat120 = 24000;
constexpr size_t kPass8 = 195600;

using Keyboard = AudioTest;
using Playback = AudioTest;

TEST_F(Keyboard, NoteSoundsAtItsPitchFromItsFrame) {
    set(kSound, 2);  // the plain sine
    render(48000, {noteOn(1000, 69, 127)});
    // The voice starts at phase 0, so its first audible sample is the next one.
    EXPECT_TRUE(silent(0, 1001));
    EXPECT_NE(outLeft[1001], 0.0f);
    EXPECT_EQ(outLeft, outRight);
    EXPECT_NEAR(frequency(2000, 48000), 440.0, 0.5);

    clearOutput();
    render(48000, {noteOff(0, 69), noteOn(0, 81, 127, 5)});
    EXPECT_NEAR(frequency(12000, 48000), 880.0, 1.0);  // once the released 440 Hz has faded
}

// Turning the listening level does not click: the gain glides to the new value. Against
// an instance that keeps the old level, the ratio of the two outputs (the soft clipper
// undone) starts at 1 and rises smoothly to the full step of 24 dB.
TEST_F(Keyboard, ListeningLevelGlidesToANewValue) {
    OfflineHost steady{48000.0, 512};
    steady.activate();
    for (OfflineHost* h : {&host, &steady}) {
        h->setParameter(kSound, 2);
        h->setParameter(kLevel, -36.0f);
    }
    const DISTRHO::MidiEvent key = noteOn(0, 69, 100);
    std::vector<float> moved, kept, l(512), r(512);
    auto block = [&](bool first) {
        host.run(l.data(), r.data(), 512, first ? &key : nullptr, first ? 1 : 0);
        moved.insert(moved.end(), l.begin(), l.end());
        steady.run(l.data(), r.data(), 512, first ? &key : nullptr, first ? 1 : 0);
        kept.insert(kept.end(), l.begin(), l.end());
    };
    for (int i = 0; i < 20; ++i) block(i == 0);  // both settle on -36 dB
    moved.clear();
    kept.clear();
    host.setParameter(kLevel, -12.0f);
    for (int i = 0; i < 12; ++i) block(false);

    const double step = std::pow(10.0, 24.0 / 20.0);
    std::vector<std::pair<size_t, double>> ratios;  // sample, gain ratio
    for (size_t n = 0; n < kept.size(); ++n)
        if (std::fabs(kept[n]) > 1e-3f) ratios.push_back({n, std::atanh(double(moved[n])) / std::atanh(double(kept[n]))});
    ASSERT_GT(ratios.size(), 1000u);
    EXPECT_LT(ratios.front().second, 1.1) << "a jump at sample " << ratios.front().first;
    double before = 0.0;
    bool halfway = false;
    for (const auto& [n, ratio] : ratios) {
        EXPECT_GE(ratio, before - 1e-3) << "the gain falls back at sample " << n;
        EXPECT_LE(ratio, step * 1.001) << "overshoot at sample " << n;
        before = ratio;
        if (n >= 100 && !halfway) {
            halfway = true;
            EXPECT_LT(ratio, step / 2) << "already near the new level at sample " << n;
        }
    }
    EXPECT_GT(ratios.back().second, step * 0.99) << "arrived after " << kept.size() << " samples";
}

// Whether a plug-in that receives `events` in its first block makes any sound.
bool sounds(std::vector<DISTRHO::MidiEvent> events) {
    OfflineHost h;
    std::vector<float> l(512), r(512);
    bool heard = false;
    for (int block = 0; block < 4; ++block) {
        h.run(l.data(), r.data(), 512, block == 0 ? events.data() : nullptr, block == 0 ? uint32_t(events.size()) : 0);
        for (float x : l) heard = heard || x != 0.0f;
    }
    return heard;
}

TEST_F(Keyboard, OnlyWellFormedNoteOnsSound) {
    static const uint8_t longOn[] = {0x93, 60, 100, 0, 0};
    DISTRHO::MidiEvent ext = midi(0, {0xF0, 0, 0});
    ext.size = 5;
    ext.dataExt = longOn;
    DISTRHO::MidiEvent extMissing = ext;
    extMissing.dataExt = nullptr;
    DISTRHO::MidiEvent atBlockEnd = noteOn(512, 60);

    EXPECT_TRUE(sounds({noteOn(0, 60)}));
    EXPECT_TRUE(sounds({ext}));  // longer events are read from their pointer
    EXPECT_FALSE(sounds({extMissing}));
    EXPECT_FALSE(sounds({midi(0, {0x90, 60})}));  // too short
    EXPECT_FALSE(sounds({midi(0, {0x90, 60, 0})}));  // velocity 0 is a note-off
    EXPECT_FALSE(sounds({midi(0, {0xA0, 60, 100})}));
    EXPECT_FALSE(sounds({midi(0, {0xE0, 60, 100})}));
    EXPECT_FALSE(sounds({midi(0, {0x90, 0x80, 100})}));
    EXPECT_FALSE(sounds({midi(0, {0x90, 60, 0x80})}));
    EXPECT_FALSE(sounds({atBlockEnd}));  // past the block: never handled, never carried over
}

TEST_F(Keyboard, AllNotesOffAndAllSoundOffReleaseTheKeyboardOnly) {
    // A released voice fades below audibility within half a second.
    constexpr size_t kFaded = 30000;
    render(4800, {noteOn(0, 60)});
    render(kFaded, {midi(0, {0xB0, 121, 0})});  // any other controller is ignored
    EXPECT_FALSE(silent(outLeft.size() - 100, outLeft.size()));
    render(kFaded, {midi(0, {0xB0, 123, 0})});
    EXPECT_TRUE(silent(outLeft.size() - 100, outLeft.size()));
    render(4800, {noteOn(0, 62)});
    render(kFaded, {midi(10, {0xB5, 120, 0})});
    EXPECT_TRUE(silent(outLeft.size() - 100, outLeft.size()));

    // Playback goes on through both.
    publish(makeSet({note(0, 16, 60)}, 16));
    set(kPlay, 1);
    render(4800);
    render(kFaded, {midi(0, {0xB0, 123, 0}), midi(0, {0xB0, 120, 0})});
    EXPECT_FALSE(silent(outLeft.size() - 100, outLeft.size()));
}

TEST_F(Playback, PassWithoutLoopEndsAfterPhrasePlusTailAndSwitchesPlayOff) {
    set(kTempo, 120);
    set(kLoop, 0);
    publish(makeSet({note(0, 8, 60)}, 8));
    set(kPlay, 1);
    host.clearRequests();
    render(kPass8 / 512 * 512);  // the blocks before the one in which the pass ends
    EXPECT_EQ(param(kPlay), 1.0f);
    EXPECT_FALSE(requested(kPlay, 0));
    EXPECT_EQ(param(kPosition), 100.0f);  // in the tail, past the phrase's end
    render(512);
    EXPECT_EQ(param(kPlay), 0.0f);
    EXPECT_TRUE(requested(kPlay, 0));
    EXPECT_EQ(param(kPosition), 100.0f);

    // Starting again after a finished pass starts from the beginning.
    set(kPlay, 1);
    render(512);
    EXPECT_NEAR(param(kPosition), 100 * 512 / 24000.0 / 8, 1e-4);
}

TEST_F(Playback, LoopCutsTheSoundingNoteAtTheWrap) {
    set(kTempo, 120);
    publish(makeSet({note(4, 8, 60)}, 8));  // sounds from beat 4 through the wrap
    set(kPlay, 1);
    render(kPass8 + 5 * kBeat120);
    EXPECT_TRUE(silent(0, 4 * kBeat120 - 10));
    EXPECT_GT(loudest(kPass8 - 400, kPass8 - 2), 0.001f);
    EXPECT_TRUE(silent(kPass8 + 2, kPass8 + 4 * kBeat120 - 10));  // cut at once, not released
    EXPECT_GT(loudest(kPass8 + 4 * kBeat120 + 10, kPass8 + 5 * kBeat120), 0.001f);
    EXPECT_EQ(param(kPlay), 1.0f);
}

TEST_F(Playback, NewSetOrRewindRestartsFromBeatZeroWithoutStopping) {
    const double beatsPerBlock = 512 * 100.0 / 60.0 / 48000.0;  // at the default 100 BPM
    publish(makeSet({note(0, 8, 60)}, 8));
    set(kPlay, 1);
    render(48000);
    EXPECT_NEAR(param(kPosition), 100 * 48000 * (100.0 / 60 / 48000) / 8, 1e-3);

    publish(makeSet({note(0, 16, 64)}, 16));
    render(512);
    EXPECT_NEAR(param(kPosition), 100 * beatsPerBlock / 16, 1e-4);
    render(48000);
    EXPECT_GT(param(kPosition), 10.0f);

    ws().rewindRequest.store(0.0f);  // what the "start" action leaves for the audio thread
    render(512);
    EXPECT_NEAR(param(kPosition), 100 * beatsPerBlock / 16, 1e-4);
    EXPECT_EQ(param(kPlay), 1.0f);
}

// Sets replaced between two blocks: the set still playing must not be freed before the
// next block has seen the new one, or the new one could reuse its memory, pass for it
// and go on from the old position.
TEST_F(Playback, SetsReplacedBetweenBlocksAlwaysRestartPlayback) {
    const double beatsPerBlock = 512 * 100.0 / 60.0 / 48000.0;
    publish(makeSet({note(0, 16, 60)}, 16));
    set(kPlay, 1);
    for (int round = 0; round < 20; ++round) {
        render(512 * 40);
        ASSERT_GT(param(kPosition), 4.0f);
        publish(makeSet({note(0, 16, 62)}, 16));
        publish(makeSet({note(0, 16, 64)}, 16));
        render(512);
        ASSERT_NEAR(param(kPosition), 100 * beatsPerBlock / 16, 1e-4) << "round " << round;
    }
}

TEST_F(Playback, PauseAndResumeContinueInPlace) {
    publish(makeSet({note(0, 8, 60)}, 8));
    set(kPlay, 1);
    render(512 * 50);
    const float paused = param(kPosition);
    set(kPlay, 0);
    render(512 * 20);
    EXPECT_EQ(param(kPosition), paused);
    EXPECT_TRUE(silent(outLeft.size() - 512, outLeft.size()));  // faded out; voices kept, not rendered
    set(kPlay, 1);
    render(512);
    EXPECT_NEAR(param(kPosition), paused * 51 / 50, 1e-3);
    EXPECT_GT(loudest(outLeft.size() - 512, outLeft.size()), 0.001f);
}

TEST_F(Playback, ProposalWaitsWhileOutOfDateButTheMelodyPlays) {
    publish(makeSet({note(0, 8, 60)}, 8));
    ASSERT_TRUE(ws().dirty.load());
    set(kVariation, 2);
    set(kPlay, 1);
    render(512 * 10);
    EXPECT_EQ(param(kPosition), 0.0f);
    EXPECT_TRUE(silent(0, outLeft.size()));

    ws().dirty.store(false);
    render(512);
    EXPECT_GT(param(kPosition), 0.0f);

    ws().dirty.store(true);
    set(kVariation, 0);  // stops playback and restarts the slot
    set(kPlay, 1);
    clearOutput();
    render(512 * 10);
    EXPECT_GT(param(kPosition), 0.0f);
    EXPECT_FALSE(silent(0, outLeft.size()));
}

// A stereo ramp at 24 kHz: left rises from 0, right falls from 0, 2 s long.
std::shared_ptr<const Audio> rampAudio() {
    auto a = std::make_shared<Audio>();
    a->sampleRate = 24000;
    const size_t frames = 48000;
    for (size_t j = 0; j < frames; ++j) {
        a->samples.push_back(float(j) / frames);
        a->samples.push_back(-float(j) / frames);
    }
    return a;
}

// What the drums put out for a position x in frames of the ramp, at 0 dB.
float rampAt(double x, int channel) {
    const size_t j = size_t(x), k = std::min<size_t>(j + 1, 47999);
    const double f = x - double(j);
    const double value = (1 - f) * (float(j) / 48000) + f * (float(k) / 48000);
    return std::tanh(float(channel == 0 ? value : -value));
}

TEST_F(Playback, DrumsReadAtTheirOwnRateThenSilentPastTheirEnd) {
    set(kTempo, 120);
    set(kDrumsLevel, 0);
    publish(makeSet({}, 8, rampAudio(), 8));
    set(kPlay, 1);
    render(kPass8 + kBeat120);
    // Sample n plays beat (n + 1) / 24000, that is frame (n + 1) / 2 of the file
    // (24000 frames a second at 120 BPM); the 5 ms fade is over after 240 samples.
    for (size_t n : {300, 1001, 1002, 50001, 95990}) {
        EXPECT_NEAR(outLeft[n], rampAt((n + 1) / 2.0, 0), 1e-5) << n;
        EXPECT_NEAR(outRight[n], rampAt((n + 1) / 2.0, 1), 1e-5) << n;
    }
    // Two seconds of audio cover four of the eight beats; the rest of the loop is silent.
    EXPECT_TRUE(silent(96000, 192000 - 2));
    // The 0.15-beat tail reads the loop's start again, then the pass restarts.
    EXPECT_NEAR(outLeft[194000], rampAt((194000 + 1) / 2.0 - 96000, 0), 1e-5);
    EXPECT_NEAR(outLeft[kPass8 + 1000], rampAt(1001 / 2.0, 0), 3e-5);  // the wrap may land a sample off

    set(kDrumsMute, 1);
    clearOutput();
    render(512);
    EXPECT_TRUE(silent(0, 512));
}

TEST_F(Playback, OffsetMovesTheDrumsAgainstThePhrase) {
    struct Case {
        float offset;
        size_t sample;
        double frame;  // of the drum file heard at that sample
    };
    for (const Case& c : {Case{1, 30000, 30001 / 2.0 - 12000}, Case{-1, 1000, 1001 / 2.0 + 12000}}) {
        SCOPED_TRACE(c.offset);
        set(kOffset, c.offset);  // stops playback; the new set restarts it from beat 0
        set(kTempo, 120);
        set(kDrumsLevel, 0);
        publish(makeSet({}, 8, rampAudio(), 8));
        set(kPlay, 1);
        clearOutput();
        render(c.sample + 1);
        EXPECT_NEAR(outLeft[c.sample], rampAt(c.frame, 0), 1e-5);
        if (c.offset > 0) {
            EXPECT_TRUE(silent(0, kBeat120 - 2));  // the file starts one beat late
        }
    }
}

TEST_F(Playback, BypassSilencesBothOutputsAtOnce) {
    set(kDrumsLevel, 0);
    publish(makeSet({note(0, 8, 60)}, 8, rampAudio(), 8));
    set(kPlay, 1);
    render(48000, {noteOn(0, 72)});
    ASSERT_GT(loudest(47000, 48000), 0.01f);
    set(kBypass, 1);
    clearOutput();
    render(512 * 4, {noteOn(100, 74)});
    EXPECT_TRUE(silent(0, outLeft.size()));
    EXPECT_NEAR(param(kOutPeak), -90.0f, 1e-4);

    // The voices were released meanwhile: the keyboard note does not come back.
    set(kBypass, 0);
    set(kPlay, 0);
    render(512 * 60);
    EXPECT_TRUE(silent(outLeft.size() - 512, outLeft.size()));
}

TEST_F(Playback, MetersReportPositionAndBlockPeak) {
    host.run(left.data(), right.data(), 0);
    EXPECT_NEAR(param(kOutPeak), -90.0f, 1e-4);
    EXPECT_EQ(param(kPosition), 0.0f);  // nothing loaded

    // Every voice at full velocity and level: the soft clipper keeps the peak under 0 dB.
    set(kLevel, 0);
    std::vector<DISTRHO::MidiEvent> chord;
    for (uint8_t i = 0; i < 64; ++i) chord.push_back(noteOn(0, 60, 127, i % 16));
    render(48000, chord);
    EXPECT_LE(loudest(0, outLeft.size()), 1.0f);
    EXPECT_GT(param(kOutPeak), -1.5f);
    EXPECT_LE(param(kOutPeak), 0.0f);

    host.run(left.data(), right.data(), 0);
    EXPECT_NEAR(param(kOutPeak), -90.0f, 1e-4);  // this block only: no hold
}

}  // namespace
}  // namespace trevola::testing
