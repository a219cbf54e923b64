#include "ensemble/drums/hit_suggestion.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "ensemble/drums/hit_detectors.hpp"
#include "ensemble/drums/recording_hits.hpp"
#include "tests/drum_corpus.hpp"

namespace ensemble {
namespace {

constexpr double kPi = 3.14159265358979323846;

double white(uint32_t& n) {
    n = n * 1664525u + 1013904223u;
    return double(int32_t(n)) * 0x1p-31;
}
double kick(double t, uint32_t&) { return std::exp(-9 * t) * std::sin(2 * kPi * (50 * t + 2 * (1 - std::exp(-30 * t)))); }
double hat(double t, uint32_t& n) { return t < 0.15 ? 0.6 * std::exp(-60 * t) * (white(n) - white(n)) : 0.0; }
double snare(double t, uint32_t& n) { return std::exp(-25 * t) * (0.6 * white(n) + 0.4 * std::sin(2 * kPi * 200 * t)); }

struct Stroke {
    double time;
    double (*voice)(double t, uint32_t& noise);
    double gain;
};

Audio loopOf(uint32_t rate, double seconds, const std::vector<Stroke>& strokes) {
    Audio a;
    a.sampleRate = rate;
    const size_t frames = size_t(seconds * rate);
    a.samples.assign(2 * frames, 0.0f);
    uint32_t noise = 7;
    for (const Stroke& s : strokes)
        for (size_t f = size_t(s.time * rate); f < frames; ++f) {
            const double v = s.gain * s.voice(double(f) / rate - s.time, noise);
            a.samples[2 * f] += float(v);
            a.samples[2 * f + 1] += float(v);
        }
    return a;
}

// Two bars of a rock beat at `bpm`: kicks and snares on the beats, hi-hats on every
// eighth, the off-beat ones soft as a drummer plays them.
std::vector<Stroke> rockBeat(double bpm, double offBeatGain) {
    const double eighth = 30.0 / bpm;
    std::vector<Stroke> strokes;
    for (int i = 0; i < 16; ++i) {
        const double t = 0.05 + i * eighth;
        if (i % 2 == 1) {
            strokes.push_back({t, hat, offBeatGain});
        } else {
            strokes.push_back({t, hat, 0.6});
            strokes.push_back({t, (i / 2) % 2 ? snare : kick, 0.9});
        }
    }
    return strokes;
}

// A regular loop gets a setting whose hits are its strokes, one each, at any rate.
TEST(HitSuggestion, ARegularLoopGetsASettingThatFindsItsStrokes) {
    struct Case {
        const char* what;
        uint32_t rate;
        double bpm;
        double offBeatGain;
    } cases[] = {
        {"even eighths, 44.1 kHz", 44100, 120.0, 0.6},
        {"soft off-beats, 48 kHz", 48000, 100.0, 0.08},
        {"fast, soft off-beats, 96 kHz", 96000, 150.0, 0.12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const double eighth = 30.0 / c.bpm;
        const Audio audio = loopOf(c.rate, 0.05 + 16 * eighth + 0.3, rockBeat(c.bpm, c.offBeatGain));
        const HitSuggestion s = suggestHitSetting(audio);
        ASSERT_EQ(s.detector, int32_t(Detector::recording));
        EXPECT_GE(s.sensitivity, 0.0f);
        EXPECT_LE(s.sensitivity, 100.0f);
        EXPECT_GE(s.figure, 0.95);
        const std::vector<Hit> hits = detectHitsWith(audio, Detector(s.detector), s.sensitivity);
        ASSERT_EQ(hits.size(), 16u) << "at DETECCION " << s.sensitivity;
        for (size_t i = 0; i < hits.size(); ++i) EXPECT_NEAR(hits[i].time, 0.05 + double(i) * eighth, 0.010) << i;
    }
}

TEST(HitSuggestion, PulseShareCountsTheIntervalsOnAWholeNumberOfPulses) {
    const auto hitsAt = [](std::vector<double> times) {
        std::vector<Hit> hits;
        for (double t : times) hits.push_back(Hit{t, 1.0f, 0});
        return hits;
    };
    struct Case {
        std::vector<double> times;
        double pulse, share;
    } cases[] = {
        {{0.0, 0.25, 0.5, 1.0}, 0.25, 1.0},           // one, one and two pulses
        {{0.0, 0.26, 0.5, 0.77}, 0.25, 1.0},          // a drummer's timing, within 30 ms
        {{0.0, 0.05, 0.25, 0.5}, 0.25, 1.0 / 3.0},    // a rebound, and the gap after it
        {{0.0, 0.125, 0.25}, 0.25, 0.0},              // half pulses are off it
        {{0.0}, 0.25, 0.0},                           // no interval at all
        {{0.0, 0.25}, 0.0, 0.0},                      // no pulse
    };
    for (const Case& c : cases) EXPECT_NEAR(pulseShare(hitsAt(c.times), c.pulse), c.share, 1e-9);
}

// The loop analysed once and picked at each DETECCION gives what each detection gives,
// refusals included.
TEST(HitSuggestion, OneAnalysisPickedAtEachValueIsEachDetection) {
    const std::vector<float> values = {0, 15, 35, 55, 75, 95, 100};
    for (const uint32_t rate : {44100u, 96000u}) {
        SCOPED_TRACE(rate);
        const Audio audio = loopOf(rate, 2.8, rockBeat(120.0, 0.1));
        const std::vector<RecordingHitsAt> at = detectRecordingHits(audio, values);
        ASSERT_EQ(at.size(), values.size());
        for (size_t i = 0; i < values.size(); ++i) {
            const std::vector<Hit> one = detectRecordingHits(audio, values[i]);
            ASSERT_TRUE(at[i].found) << values[i];
            ASSERT_EQ(at[i].hits.size(), one.size()) << values[i];
            for (size_t k = 0; k < one.size(); ++k) {
                EXPECT_EQ(at[i].hits[k].time, one[k].time);
                EXPECT_EQ(at[i].hits[k].strength, one[k].strength);
                EXPECT_EQ(at[i].hits[k].band, one[k].band);
            }
        }
    }
}

// A loop no candidate finds a hit in gets no suggestion, and nothing is thrown.
TEST(HitSuggestion, SilenceGetsNone) {
    Audio silent;
    silent.sampleRate = 44100;
    silent.samples.assign(2 * 44100, 0.0f);
    EXPECT_EQ(suggestHitSetting(silent).detector, -1);
}

struct Score {
    size_t truth = 0, found = 0, detected = 0;
    double f() const {
        if (found == 0) return 0.0;
        const double p = double(found) / double(detected), r = double(found) / double(truth);
        return 2 * p * r / (p + r);
    }
};

// bench/hit_corpus_report's rule: in time order, each true hit paired with the nearest
// detected one within 30 ms not yet paired.
Score scoreOf(const drumcorpus::Loop& loop, Detector detector, float sensitivity) {
    Score s;
    s.truth = loop.hits.size();
    std::vector<Hit> hits;
    try {
        hits = detectHitsWith(loop.audio, detector, sensitivity);
    } catch (const std::exception&) {
        return s;
    }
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
// TREVOLA_DRUM_RECORDINGS=DIR or the build's drum-recordings folder): the suggested
// setting's F-measure within 0.02 of the best any detector reaches at any DETECCION
// (0..100 by 5) on at least 9 recordings in 10.
TEST(HitSuggestion, ComesNearTheBestSettingOnRealRecordings) {
    const std::string dir = drumcorpus::recordingsDir(TREVOLA_BINARY_DIR "/drum-recordings");
    if (dir.empty())
        GTEST_SKIP() << "no drum recordings: run scripts/drum-recordings DIR and set TREVOLA_DRUM_RECORDINGS=DIR";
    const std::vector<drumcorpus::Loop> recordings = drumcorpus::realRecordings(dir);
    ASSERT_FALSE(recordings.empty()) << dir;
    size_t near = 0;
    for (const drumcorpus::Loop& l : recordings) {
        double best = 0.0;
        for (int d = 0; d < 3; ++d)
            for (int sensitivity = 0; sensitivity <= 100; sensitivity += 5)
                best = std::max(best, scoreOf(l, Detector(d), float(sensitivity)).f());
        const HitSuggestion s = suggestHitSetting(l.audio);
        const double f = scoreOf(l, Detector(s.detector), s.sensitivity).f();
        if (f >= best - 0.02) ++near;
        RecordProperty(l.name, std::to_string(f) + " of " + std::to_string(best));
    }
    EXPECT_GE(10 * near, 9 * recordings.size());
}

}  // namespace
}  // namespace ensemble
