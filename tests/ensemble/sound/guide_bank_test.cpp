#include "ensemble/sound/guide_bank.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>

namespace ensemble {
namespace {

constexpr double kTwoPi = 6.283185307179586;

// The voice algorithm written out plainly with three calls to sin per voice: the
// bank's rotating oscillator must stay within 1e-6 of it on every sample.
float referenceRender(GuideBank& bank, int32_t sound) {
    float sum = 0.0f;
    for (int i = 0; i < kGuideVoices; ++i) {
        GuideVoice& v = bank.voices[size_t(i)];
        if (!v.active) continue;
        float s = static_cast<float>(std::sin(v.phase));
        if (sound == 0 || sound == 1) {
            if (2 * v.step < 2.8) s += 0.28 * std::sin(2 * v.phase);
            if (3 * v.step < 2.8) s += 0.12 * std::sin(3 * v.phase);
        }
        sum += s * v.envelope * v.gain * 0.14f;
        v.phase += v.step;
        if (v.phase > kTwoPi) v.phase -= kTwoPi;
        const float held = sound == 1 ? bank.decayFactor * bank.decayFactor * bank.decayFactor : bank.decayFactor;
        v.envelope *= v.released ? bank.releaseFactor : held;
        if (v.envelope < 0.00003f) {
            v.active = false;
            bank.activeMask &= ~(uint64_t{1} << i);
        }
    }
    return sum / (1 + 0.25f * std::fabs(sum));
}

GuideBank bankAt(double rate) {
    GuideBank b;
    b.prepare(rate);
    return b;
}

TEST(GuideBank, PrepareSetsFactorsForTheRate) {
    GuideBank b;
    EXPECT_EQ(b.decayFactor, 0.99995f);
    EXPECT_EQ(b.releaseFactor, 0.998f);
    b.noteOn(60, 0, 100);
    b.prepare(44100.0);
    EXPECT_EQ(b.sampleRate, 44100.0);
    EXPECT_EQ(b.decayFactor, static_cast<float>(std::exp(-1.0 / (1.8 * 44100.0))));
    EXPECT_EQ(b.releaseFactor, static_cast<float>(std::exp(-1.0 / (0.045 * 44100.0))));
    EXPECT_FALSE(b.voices[0].active);
    EXPECT_EQ(b.activeCount(), 0);
}

TEST(GuideBank, NoteOnFillsTheFirstFreeSlot) {
    GuideBank b = bankAt(48000.0);
    b.noteOn(60, 0, 100);  // slot 0
    b.noteOn(62, 0, 100);  // slot 1
    b.silence();
    b.noteOn(69, 3, 127);  // slot 0 again
    const GuideVoice& v = b.voices[0];
    EXPECT_TRUE(v.active);
    EXPECT_FALSE(v.released);
    EXPECT_EQ(v.pitch, 69);
    EXPECT_EQ(v.channel, 3);
    EXPECT_EQ(v.serial, 3u);  // the counter keeps counting through silence
    EXPECT_EQ(b.lastSerial, 3u);
    EXPECT_DOUBLE_EQ(v.step, 2764.601535159018 / 48000.0);
    EXPECT_EQ(v.phase, 0.0);
    EXPECT_EQ(v.envelope, 1.0f);
    EXPECT_FLOAT_EQ(v.gain, 1.0f);

    b.noteOn(81, 0, 64);
    EXPECT_EQ(b.voices[1].pitch, 81);
    EXPECT_DOUBLE_EQ(b.voices[1].step, 2 * 2764.601535159018 / 48000.0);
    EXPECT_FLOAT_EQ(b.voices[1].gain, 64.0f / 127.0f);
}

TEST(GuideBank, SixtyFifthNoteStealsTheQuietestVoice) {
    GuideBank b = bankAt(48000.0);
    for (int i = 0; i < 64; ++i) b.noteOn(30 + i, 0, 100);
    // All at full envelope: the lowest index gives way.
    b.noteOn(100, 1, 100);
    EXPECT_EQ(b.voices[0].pitch, 100);
    EXPECT_EQ(b.voices[0].channel, 1);
    EXPECT_EQ(b.activeCount(), 64);

    // A released voice falls fastest and is taken next, wherever it sits.
    b.noteOff(30 + 40, 0);
    for (int i = 0; i < 100; ++i) b.render(0);
    b.noteOn(101, 1, 100);
    EXPECT_EQ(b.voices[40].pitch, 101);
    EXPECT_EQ(b.voices[40].envelope, 1.0f);
    EXPECT_FALSE(b.voices[40].released);
    EXPECT_EQ(b.voices[40].serial, 66u);
}

TEST(GuideBank, NoteOffReleasesTheOldestMatchingVoice) {
    GuideBank b = bankAt(48000.0);
    b.noteOn(60, 0, 100);  // slot 0, serial 1
    b.noteOn(60, 1, 100);  // slot 1: other channel
    b.noteOn(60, 0, 100);  // slot 2, serial 3
    b.noteOn(62, 0, 100);  // slot 3
    b.noteOff(60, 0);
    EXPECT_TRUE(b.voices[0].released);
    EXPECT_FALSE(b.voices[1].released);
    EXPECT_FALSE(b.voices[2].released);
    b.noteOff(60, 0);  // the released one no longer counts
    EXPECT_TRUE(b.voices[2].released);
    EXPECT_FALSE(b.voices[1].released);
    EXPECT_FALSE(b.voices[3].released);
    b.noteOff(60, 0);  // none left: nothing happens
    b.noteOff(61, 5);
    EXPECT_FALSE(b.voices[1].released);
    EXPECT_FALSE(b.voices[3].released);
}

TEST(GuideBank, ReleaseAllFadesAndSilenceCuts) {
    GuideBank b = bankAt(48000.0);
    b.noteOn(60, 0, 100);
    b.noteOn(64, 0, 100);
    b.releaseAll();
    for (const GuideVoice& v : b.voices) EXPECT_TRUE(v.released);
    EXPECT_EQ(b.activeCount(), 2);
    // A released voice falls to 1/e in 45 ms and stops below 0.00003.
    int samples = 0;
    while (b.activeCount() > 0 && samples < 48000) {
        b.render(0);
        ++samples;
    }
    const int expected = int(std::ceil(std::log(0.00003) / std::log(double(b.releaseFactor))));
    EXPECT_NEAR(samples, expected, 2);

    b.noteOn(60, 0, 100);
    b.silence();
    EXPECT_FALSE(b.voices[0].active);
    EXPECT_EQ(b.render(0), 0.0f);
}

TEST(GuideBank, PluckDecaysThreeTimesAsFast) {
    GuideBank piano = bankAt(48000.0), pluck = bankAt(48000.0);
    piano.noteOn(60, 0, 100);
    pluck.noteOn(60, 0, 100);
    for (int i = 0; i < 4800; ++i) {
        piano.render(0);
        pluck.render(1);
    }
    const double ratio = std::log(pluck.voices[0].envelope) / std::log(piano.voices[0].envelope);
    EXPECT_NEAR(ratio, 3.0, 0.01);
    EXPECT_NEAR(piano.voices[0].envelope, std::exp(-0.1 / 1.8), 1e-3);
}

TEST(GuideBank, HarmonicsStopBelowTheAliasingLimit) {
    // Pitch 127 at 48 kHz steps 1.64 rad: its octave would lie above 2.8 rad, so
    // the piano adds nothing to the sine. Pitch 100 keeps both partials.
    for (int pitch : {127, 100}) {
        GuideBank piano = bankAt(48000.0), sine = bankAt(48000.0);
        piano.noteOn(pitch, 0, 127);
        sine.noteOn(pitch, 0, 127);
        double difference = 0.0;
        for (int i = 0; i < 64; ++i) difference += std::fabs(piano.render(0) - sine.render(2));
        if (pitch == 127)
            EXPECT_EQ(difference, 0.0);
        else
            EXPECT_GT(difference, 0.1);
    }
    // Between the limits only the octave is added: 3 x step >= 2.8 > 2 x step.
    GuideBank octave = bankAt(48000.0), reference = bankAt(48000.0);
    octave.noteOn(120, 0, 127);
    reference.noteOn(120, 0, 127);
    ASSERT_LT(2 * octave.voices[0].step, 2.8);
    ASSERT_GE(3 * octave.voices[0].step, 2.8);
    for (int i = 0; i < 256; ++i) {
        const GuideVoice v = octave.voices[0];
        float s = static_cast<float>(std::sin(v.phase));
        s += 0.28 * std::sin(2 * v.phase);
        const float sum = s * v.envelope * v.gain * 0.14f;
        EXPECT_NEAR(octave.render(0), sum / (1 + 0.25f * std::fabs(sum)), 1e-6);
    }
}

// Every sample of the fast oscillator lies within 1e-6 of the plain sin version,
// over long notes (the phase wraps thousands of times), all three sounds, three
// rates, stealing, releases and the full range of pitches.
TEST(GuideBank, FastSineStaysWithinOneMillionthOfSin) {
    std::mt19937 random(7);
    double worst = 0.0;
    for (double rate : {44100.0, 48000.0, 96000.0}) {
        for (int32_t sound = 0; sound < 3; ++sound) {
            GuideBank fast = bankAt(rate), plain = bankAt(rate);
            for (int block = 0; block < 200; ++block) {
                for (int n = int(random() % 6); n > 0; --n) {
                    const int32_t pitch = int32_t(random() % 128), velocity = 1 + int32_t(random() % 127);
                    fast.noteOn(pitch, 0, velocity);
                    plain.noteOn(pitch, 0, velocity);
                }
                if (random() % 3 == 0) {
                    const int32_t pitch = int32_t(random() % 128);
                    fast.noteOff(pitch, 0);
                    plain.noteOff(pitch, 0);
                }
                for (int i = 0; i < 256; ++i) {
                    const float a = fast.render(sound), b = referenceRender(plain, sound);
                    worst = std::max(worst, double(std::fabs(a - b)));
                }
            }
            for (int i = 0; i < kGuideVoices; ++i) {
                EXPECT_EQ(fast.voices[size_t(i)].active, plain.voices[size_t(i)].active);
                EXPECT_EQ(fast.voices[size_t(i)].phase, plain.voices[size_t(i)].phase);
                EXPECT_EQ(fast.voices[size_t(i)].envelope, plain.voices[size_t(i)].envelope);
            }
        }
    }
    EXPECT_LE(worst, 1e-6);
    char text[32];
    std::snprintf(text, sizeof text, "%.3g", worst);
    RecordProperty("worst_difference", text);
}

TEST(GuideBank, OutputIsSoftLimited) {
    GuideBank b = bankAt(48000.0);
    for (int i = 0; i < 64; ++i) b.noteOn(60, 0, 127);  // every voice in phase
    float loudest = 0.0f;
    for (int i = 0; i < 200; ++i) loudest = std::max(loudest, std::fabs(b.render(0)));
    // 64 voices in phase sum to about 11, which the limiter folds below 4.
    EXPECT_GT(loudest, 2.5f);
    EXPECT_LT(loudest, 4.0f);
}

}  // namespace
}  // namespace ensemble
