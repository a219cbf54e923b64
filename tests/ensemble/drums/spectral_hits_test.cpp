#include "ensemble/drums/spectral_hits.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/drum_corpus.hpp"
#include "ensemble/drums/hit_detection.hpp"
#include "ensemble/drums/hit_detectors.hpp"
#include "tests/ensemble/refusal.hpp"

namespace ensemble {
namespace {

using ensemble::testing::refusalOf;

constexpr double kPi = 3.14159265358979323846;

// A stereo loop of `seconds` at `rate`, each stroke added by `voice(t)` from its time on.
struct Stroke {
    // Seconds from the start of the loop; the voice receives seconds since this moment.
    double time;
    double (*voice)(double t, uint32_t& noise);
    double gain;
};

// One noise state, started at 1, runs through all the strokes, so a given list makes the same loop
// on each run while repeated strokes get different noise.
Audio loopOf(uint32_t rate, double seconds, const std::vector<Stroke>& strokes) {
    Audio a;
    a.sampleRate = rate;
    const size_t frames = size_t(seconds * rate);
    a.samples.assign(2 * frames, 0.0f);
    uint32_t noise = 1;
    for (const Stroke& s : strokes)
        for (size_t f = size_t(s.time * rate); f < frames; ++f) {
            const double v = s.gain * s.voice(double(f) / rate - s.time, noise);
            a.samples[2 * f] += float(v);
            a.samples[2 * f + 1] += float(v);
        }
    return a;
}

double white(uint32_t& n) {
    // A linear congruential generator that relies on unsigned wrap-around at 32 bits. Read as
    // signed and scaled by 2^-31, its state gives values from -1 up to just under 1.
    n = n * 1664525u + 1013904223u;
    return double(int32_t(n)) * 0x1p-31;
}
// The pitch is the slope of the phase, 50 + 60·exp(-30t) Hz: it starts at 110 Hz and settles at
// 50.
double kick(double t, uint32_t&) { return std::exp(-9 * t) * std::sin(2 * kPi * (50 * t + 2 * (1 - std::exp(-30 * t)))); }
// Cut at 0.15 s, where the envelope is down to exp(-9), about 0.0001. From then on it draws no
// more noise.
double hat(double t, uint32_t& n) { return t < 0.15 ? 0.6 * std::exp(-60 * t) * (white(n) - white(n)) : 0.0; }
// A snare whose tone rings for seconds, as a loose snare or a tom does.
double ringingSnare(double t, uint32_t& n) {
    // The noise dies within a fraction of a second, but the 190 Hz tone is still at 9 % after 2 s.
    // Its level also swings by 30 % five times a second, so it rises again and again without a new
    // stroke.
    return 0.5 * std::exp(-30 * t) * white(n) + 0.5 * std::exp(-1.2 * t) * std::sin(2 * kPi * 190 * t) *
                                                    (1 + 0.3 * std::sin(2 * kPi * 5 * t));
}

// Run at a rate analysed directly and at one analysed at half rate, to show that times and bands
// come out the same.
TEST(SpectralHits, FindsEachStrokeWithStrengthAndBand) {
  for (const uint32_t rate : {44100u, 96000u}) {
    SCOPED_TRACE(rate);
    const Audio a = loopOf(rate, 2.4, {{0.1, kick, 1.0}, {0.6, hat, 0.5}, {1.1, kick, 0.6}, {1.6, hat, 1.0}});
    const std::vector<Hit> hits = detectSpectralHits(a, 55.0f);
    ASSERT_EQ(hits.size(), 4u);
    const double times[] = {0.1, 0.6, 1.1, 1.6};
    const int bands[] = {0, 2, 0, 2};
    float strongest = 0.0f;
    for (size_t i = 0; i < hits.size(); ++i) {
        EXPECT_NEAR(hits[i].time, times[i], 0.010) << i;
        EXPECT_EQ(hits[i].band, bands[i]) << i;
        EXPECT_GT(hits[i].strength, 0.0f);
        EXPECT_LE(hits[i].strength, 1.0f);
        strongest = std::max(strongest, hits[i].strength);
        // Times are whole 5 ms analysis frames, as the band detector's are.
        const double frames = hits[i].time * rate / double(hitHop(rate));
        EXPECT_NEAR(frames, std::round(frames), 1e-9);
    }
    // Strengths are relative to the strongest hit, so one of them has to be exactly 1.
    EXPECT_EQ(strongest, 1.0f);
    EXPECT_GT(hits[0].strength, hits[2].strength);  // the louder kick is the stronger hit
  }
}

// The reason for the detector: the decay of a ringing drum is no new hit.
TEST(SpectralHits, ARingingDecayGivesNoFalseHits) {
    // The second stroke arrives while the first still rings, so it must stand out from the tail,
    // and the tail must add nothing.
    const Audio a = loopOf(48000, 4.0, {{0.0, ringingSnare, 1.0}, {2.0, ringingSnare, 0.8}});
    const std::vector<Hit> hits = detectSpectralHits(a, 55.0f);
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_NEAR(hits[1].time, 2.0, 0.010);
}

// The hop is a power of two near the same duration at each rate: 256 frames at 44.1 kHz correspond
// to 278.6 at 48 kHz, which is nearer 256 than 512.
TEST(SpectralHits, WindowScalesWithTheRateAndDeteccionLowersTheThreshold) {
    EXPECT_EQ(spectralSetup(44100, 55).hop, 256u);
    EXPECT_EQ(spectralSetup(48000, 55).hop, 256u);
    EXPECT_EQ(spectralSetup(96000, 55).step, 2u);  // analysed at 48 kHz
    EXPECT_EQ(spectralSetup(96000, 55).hop, 256u);
    EXPECT_EQ(spectralSetup(96000, 55).window, 1024u);
    EXPECT_EQ(spectralSetup(44100, 55).step, 1u);
    EXPECT_EQ(spectralSetup(16000, 55).hop, 128u);  // 92.8 frames: nearer 128 than 64 in the logarithm
    EXPECT_DOUBLE_EQ(spectralSetup(44100, 55).threshold, 0.4);
    EXPECT_DOUBLE_EQ(spectralSetup(44100, 30).threshold, 0.8);
    // Each whole step of the control must lower the threshold strictly, with no flat stretch.
    for (int s = 0; s < 100; ++s)
        EXPECT_GT(spectralSetup(44100, float(s)).threshold, spectralSetup(44100, float(s + 1)).threshold);

    // Soft strokes under loud ones: more DETECCION, never fewer hits.
    std::vector<Stroke> strokes;
    // Strokes 0, 4, 8 and 12 are full kicks; the other twelve are hats at gains of 0.04 to 0.08.
    for (int i = 0; i < 16; ++i) strokes.push_back({0.05 + 0.25 * i, i % 4 == 0 ? kick : hat, i % 4 == 0 ? 1.0 : 0.04 + 0.02 * (i % 3)});
    const Audio a = loopOf(44100, 4.2, strokes);
    const size_t at55 = detectSpectralHits(a, 55.0f).size();
    EXPECT_GE(detectSpectralHits(a, 100.0f).size(), at55);
    EXPECT_GE(at55, 4u);  // the kicks at least
}

// The band detector's own answer is the expected value for silence, 61 s and 1000 frames, so the
// two can't drift apart in wording.
TEST(SpectralHits, RefusesAsTheBandDetectorDoes) {
    Audio silent;
    silent.sampleRate = 44100;
    silent.samples.assign(2 * 44100, 0.0f);
    Audio tooLong = silent;
    tooLong.samples.assign(2 * size_t(44100) * 61, 0.0f);
    Audio tooShort = silent;
    tooShort.samples.assign(2 * 1000, 0.0f);
    for (const Audio* a : {&silent, &tooLong, &tooShort})
        EXPECT_EQ(refusalOf([&] { detectSpectralHits(*a, 55.0f); }), refusalOf([&] { detectHits(*a, 55.0f); }));
    EXPECT_EQ(refusalOf([&] { detectSpectralHits(silent, 55.0f); }),
              "No se detectan golpes en el WAV. Usa drums sin melodias.");
}

// A loop whose right channel is its left in opposite phase sums to silence; it still
// holds its hits, and both detectors find the same ones as in the loop's mono form.
TEST(SpectralHits, ChannelsInOppositePhaseKeepTheirHits) {
    const Audio same = loopOf(44100, 2.4, {{0.1, kick, 1.0}, {0.6, hat, 0.5}, {1.1, kick, 0.6}, {1.6, hat, 1.0}});
    Audio opposed = same;
    for (size_t f = 0; f < opposed.frames(); ++f) opposed.samples[2 * f + 1] = -opposed.samples[2 * f];
    const std::vector<Hit> expected = detectSpectralHits(same, 55.0f);
    ASSERT_EQ(expected.size(), 4u);
    const std::vector<Hit> found = detectSpectralHits(opposed, 55.0f);
    ASSERT_EQ(found.size(), expected.size());
    for (size_t i = 0; i < found.size(); ++i) {
        EXPECT_EQ(found[i].time, expected[i].time) << i;
        EXPECT_EQ(found[i].band, expected[i].band) << i;
    }
    EXPECT_EQ(detectHits(opposed, 55.0f).size(), detectHits(same, 55.0f).size());

    // Channels that only partly disagree, as in a wide stereo mix, are summed as ever:
    // one channel's content alone is found whichever way the other one leans.
    Audio leftOnly = same;
    for (size_t f = 0; f < leftOnly.frames(); ++f) leftOnly.samples[2 * f + 1] = 0.0f;
    EXPECT_EQ(detectSpectralHits(leftOnly, 55.0f).size(), 4u);
}

TEST(HitDetectors, TheParameterChoosesTheDetector) {
    EXPECT_EQ(detectorOf(0.0f), Detector::bands);
    EXPECT_EQ(detectorOf(0.4f), Detector::bands);
    EXPECT_EQ(detectorOf(1.0f), Detector::spectral);
    // NaN must still give a usable choice, and it falls back to the bands.
    EXPECT_EQ(detectorOf(std::nanf("")), Detector::bands);
    const Audio a = loopOf(44100, 2.4, {{0.1, kick, 1.0}, {0.6, ringingSnare, 0.7}});
    EXPECT_EQ(detectHitsWith(a, Detector::bands, 55.0f), detectHits(a, 55.0f));
    EXPECT_EQ(detectHitsWith(a, Detector::spectral, 40.0f), detectSpectralHits(a, 40.0f));
    Settings s = defaultSettings();
    EXPECT_EQ(hitSetting(s), (HitSetting{0, 55.0f}));
    s.values[kDetector] = 1.0f;
    s.values[kSensitivity] = 70.0f;
    EXPECT_EQ(hitSetting(s), (HitSetting{1, 70.0f}));
}

// The goal on recorded kits, on the loops the report measures; skipped where the kit's
// package is not installed.
TEST(SpectralHits, FindsTheHitsOfRecordedKitLoops) {
    const std::vector<drumcorpus::Loop> loops = drumcorpus::recordedLoops();
    if (loops.empty()) GTEST_SKIP() << "no recorded kit (Debian package hydrogen-data)";
    size_t truth = 0, found = 0, detected = 0;
    for (const drumcorpus::Loop& l : loops) {
        const std::vector<Hit> hits = detectSpectralHits(l.audio, 55.0f);
        truth += l.hits.size();
        detected += hits.size();
        // A detected hit is credited to one true stroke at most; otherwise one detection between
        // two close strokes would count twice.
        std::vector<bool> used(hits.size(), false);
        for (double t : l.hits)
            for (size_t i = 0; i < hits.size(); ++i)
                if (!used[i] && std::fabs(hits[i].time - t) <= 0.030) {
                    used[i] = true;
                    ++found;
                    break;
                }
    }
    // At least 95 % of the true strokes are found within 30 ms, and at most 10 % of the detections
    // match none. Totals run over all the loops, so a weak loop can be offset by others.
    EXPECT_GE(double(found), 0.95 * double(truth));
    EXPECT_LE(double(detected - found), 0.10 * double(detected));
}

}  // namespace
}  // namespace ensemble
