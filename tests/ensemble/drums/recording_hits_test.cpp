#include "ensemble/drums/recording_hits.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "ensemble/drums/hit_detection.hpp"
#include "ensemble/drums/hit_detectors.hpp"
#include "ensemble/drums/spectral_hits.hpp"
#include "tests/drum_corpus.hpp"
#include "tests/ensemble/refusal.hpp"

namespace ensemble {
namespace {

using ensemble::testing::refusalOf;

constexpr double kPi = 3.14159265358979323846;

double white(uint32_t& n) {
    n = n * 1664525u + 1013904223u;
    return double(int32_t(n)) * 0x1p-31;
}
double kick(double t, uint32_t&) { return std::exp(-9 * t) * std::sin(2 * kPi * (50 * t + 2 * (1 - std::exp(-30 * t)))); }
double hat(double t, uint32_t& n) { return t < 0.15 ? 0.6 * std::exp(-60 * t) * (white(n) - white(n)) : 0.0; }
double snare(double t, uint32_t& n) { return std::exp(-25 * t) * (0.6 * white(n) + 0.4 * std::sin(2 * kPi * 200 * t)); }
// A snare whose tone rings for seconds with a slow wobble, as a loose snare or a tom.
double ringingSnare(double t, uint32_t& n) {
    return 0.5 * std::exp(-30 * t) * white(n) + 0.5 * std::exp(-1.2 * t) * std::sin(2 * kPi * 190 * t) *
                                                    (1 + 0.3 * std::sin(2 * kPi * 5 * t));
}

struct Stroke {
    double time;
    double (*voice)(double t, uint32_t& noise);
    double gain;
};

// A stereo loop of `seconds` at `rate`, each stroke added from its time on.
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

// Kicks, snares and hi-hats at several loudnesses, soft hi-hats right after loud kicks.
TEST(RecordingHits, FindsEachStrokeWithStrengthAndBand) {
    const std::vector<Stroke> strokes = {{0.10, kick, 1.0},  {0.35, hat, 0.15}, {0.60, snare, 0.8},
                                         {0.85, hat, 0.5},   {1.10, kick, 0.5}, {1.22, hat, 0.1},
                                         {1.60, snare, 0.3}, {2.10, hat, 1.0}};
    // -1: either. A snare is noise and tone; the last hi-hat rises out of near silence,
    // where every band's log level leaps and the band analysis may name any of them.
    const int bands[] = {0, 2, -1, 2, 0, 2, -1, -1};
    for (const uint32_t rate : {44100u, 48000u, 96000u}) {
        SCOPED_TRACE(rate);
        const std::vector<Hit> hits = detectRecordingHits(loopOf(rate, 2.6, strokes), 55.0f);
        ASSERT_EQ(hits.size(), strokes.size());
        float strongest = 0.0f;
        for (size_t i = 0; i < hits.size(); ++i) {
            EXPECT_NEAR(hits[i].time, strokes[i].time, 0.010) << i;
            if (bands[i] >= 0) EXPECT_EQ(hits[i].band, bands[i]) << i;
            EXPECT_GT(hits[i].strength, 0.0f) << i;
            EXPECT_LE(hits[i].strength, 1.0f) << i;
            strongest = std::max(strongest, hits[i].strength);
        }
        EXPECT_EQ(strongest, 1.0f);
        EXPECT_GT(hits[0].strength, hits[4].strength);  // the loud kick over the soft one
    }
}

// The decay of a ringing drum or a cymbal is no new hit, whatever it wobbles.
TEST(RecordingHits, ARingingDecayGivesNoFalseHits) {
    struct Case {
        const char* what;
        std::vector<Stroke> strokes;
        double seconds;
        std::vector<double> hits;
    } cases[] = {
        {"ringing snare", {{0.0, ringingSnare, 1.0}, {2.0, ringingSnare, 0.8}}, 4.0, {0.0, 2.0}},
        {"ringing snare after a kick", {{0.1, kick, 1.0}, {0.6, ringingSnare, 0.7}, {3.1, kick, 0.5}}, 4.0,
         {0.1, 0.6, 3.1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<Hit> hits = detectRecordingHits(loopOf(48000, c.seconds, c.strokes), 55.0f);
        ASSERT_EQ(hits.size(), c.hits.size());
        for (size_t i = 0; i < hits.size(); ++i) EXPECT_NEAR(hits[i].time, c.hits[i], 0.010) << i;
    }
}

TEST(RecordingHits, RefusesAsTheOtherDetectorsDo) {
    Audio silent;
    silent.sampleRate = 44100;
    silent.samples.assign(2 * 44100, 0.0f);
    Audio tooLong = silent;
    tooLong.samples.assign(2 * size_t(44100) * 61, 0.0f);
    Audio tooShort = silent;
    tooShort.samples.assign(2 * 1000, 0.0f);
    for (const Audio* a : {&silent, &tooLong, &tooShort}) {
        const std::string refusal = refusalOf([&] { detectRecordingHits(*a, 55.0f); });
        EXPECT_NE(refusal, ensemble::testing::kAccepted);
        EXPECT_EQ(refusal, refusalOf([&] { detectHits(*a, 55.0f); }));
        EXPECT_EQ(refusal, refusalOf([&] { detectSpectralHits(*a, 55.0f); }));
    }
}

TEST(RecordingHits, DeteccionLowersTheMarginAndNeverLosesHits) {
    EXPECT_DOUBLE_EQ(recordingTuning(55).delta, RecordingTuning().delta);
    EXPECT_DOUBLE_EQ(recordingTuning(30).delta, 2 * RecordingTuning().delta);
    for (int s = 0; s < 100; ++s) EXPECT_GT(recordingTuning(float(s)).delta, recordingTuning(float(s + 1)).delta);
    // Ever softer hi-hats between kicks: more DETECCION, never fewer hits.
    std::vector<Stroke> strokes;
    for (int i = 0; i < 16; ++i)
        strokes.push_back({0.05 + 0.25 * i, i % 4 == 0 ? kick : hat, i % 4 == 0 ? 1.0 : 0.3 / double(i)});
    const Audio a = loopOf(44100, 4.2, strokes);
    size_t before = 0;
    for (const float s : {0.0f, 30.0f, 55.0f, 80.0f, 100.0f}) {
        const size_t now = detectRecordingHits(a, s).size();
        EXPECT_GE(now, before) << s;
        before = now;
    }
    EXPECT_GE(detectRecordingHits(a, 0.0f).size(), 4u);  // the kicks at least
}

TEST(HitDetectors, TheThirdValueChoosesTheRecordingDetector) {
    const struct {
        float value;
        Detector detector;
    } cases[] = {{0.0f, Detector::bands},      {1.0f, Detector::spectral},  {1.9f, Detector::spectral},
                 {2.0f, Detector::recording},  {7.0f, Detector::recording}, {-1.0f, Detector::bands}};
    for (const auto& c : cases) EXPECT_EQ(detectorOf(c.value), c.detector) << c.value;
    const Audio a = loopOf(44100, 2.4, {{0.1, kick, 1.0}, {0.6, ringingSnare, 0.7}});
    EXPECT_EQ(detectHitsWith(a, Detector::recording, 40.0f), detectRecordingHits(a, 40.0f));
    Settings s = defaultSettings();
    s.values[kDetector] = 2.0f;
    EXPECT_EQ(hitSetting(s), (HitSetting{2, 55.0f}));
}

// Detected hits paired with true ones within 30 ms, each at most once.
struct Score {
    size_t truth = 0, found = 0, detected = 0;
    double f() const {
        const double p = detected ? double(found) / double(detected) : 0.0;
        const double r = truth ? double(found) / double(truth) : 0.0;
        return p + r > 0.0 ? 2 * p * r / (p + r) : 0.0;
    }
};
Score scoreOf(const drumcorpus::Loop& loop, float sensitivity) {
    Score s;
    s.truth = loop.hits.size();
    const std::vector<Hit> hits = detectRecordingHits(loop.audio, sensitivity);
    s.detected = hits.size();
    std::vector<bool> used(hits.size(), false);
    for (double t : loop.hits) {
        size_t best = hits.size();
        for (size_t i = 0; i < hits.size(); ++i)
            if (!used[i] && std::fabs(hits[i].time - t) <= 0.030 &&
                (best == hits.size() || std::fabs(hits[i].time - t) < std::fabs(hits[best].time - t)))
                best = i;
        if (best < hits.size()) {
            used[best] = true;
            ++s.found;
        }
    }
    return s;
}

// The goal on real recordings of a drummer (scripts/drum-recordings DIR, then
// TREVOLA_DRUM_RECORDINGS=DIR or the build's drum-recordings folder): at the default
// DETECCION an F-measure of 0.93 over them all and no recording below 0.80, while the
// sequenced loops keep every true hit and at most 3 % false ones.
TEST(RecordingHits, ReachesTheGoalOnRealRecordings) {
    const std::string dir = drumcorpus::recordingsDir(TREVOLA_BINARY_DIR "/drum-recordings");
    if (dir.empty())
        GTEST_SKIP() << "no drum recordings: run scripts/drum-recordings DIR and set TREVOLA_DRUM_RECORDINGS=DIR";
    const std::vector<drumcorpus::Loop> recordings = drumcorpus::realRecordings(dir);
    ASSERT_FALSE(recordings.empty()) << dir;
    Score total;
    for (const drumcorpus::Loop& l : recordings) {
        const Score s = scoreOf(l, 55.0f);
        EXPECT_GE(s.f(), 0.80) << l.name;
        total.truth += s.truth;
        total.found += s.found;
        total.detected += s.detected;
    }
    EXPECT_GE(total.f(), 0.93);

    // The sampled kit's loops (where hydrogen-data is installed) and the programmed ones,
    // each kind as the report totals it.
    for (const std::vector<drumcorpus::Loop>& kind : {drumcorpus::recordedLoops(), drumcorpus::programmedLoops()}) {
        Score sum;
        for (const drumcorpus::Loop& l : kind) {
            const Score s = scoreOf(l, 55.0f);
            EXPECT_EQ(s.found, s.truth) << l.name;
            sum.found += s.found;
            sum.detected += s.detected;
        }
        EXPECT_LE(double(sum.detected - sum.found), 0.03 * double(sum.detected));
    }
}

}  // namespace
}  // namespace ensemble
