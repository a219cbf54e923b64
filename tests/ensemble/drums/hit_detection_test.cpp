/*
 * Holds the band hit detector to known synthetic sounds and to a second, plainly written detector
 * that must agree with it bit for bit. The plain version runs in two stages: samples become band
 * energies per 5 ms hop, then those frames become hits through a moving threshold, an energy check
 * and merging. Most loops start as silence and get thumps and clicks placed at chosen
 * milliseconds, so the expected hop can be worked out by hand. The comparison helpers look at the
 * analysis frames first and the hits or refusal message afterwards, so a difference shows up at
 * the stage where it begins.
 */
#include "ensemble/drums/hit_detection.hpp"

#include <gtest/gtest.h>

#include "tests/ensemble/refusal.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "ensemble/drums/drum_wav_reader.hpp"
#include "tests/wav_fixture.hpp"

namespace ensemble {
namespace {

using ensemble::testing::kAccepted;
using ensemble::testing::refusalOf;

// Refusals are compared as whole strings, so a change of wording in the detector has to be
// repeated here.
const char* const kBadLength = "Usa un loop de drums entre 0.25 y 60 segundos.";
const char* const kTooShort = "Loop demasiado corto.";
const char* const kSilent = "No se detectan golpes en el WAV. Usa drums sin melodias.";
const char* const kNoHits = "No hay golpes claros. Aumenta DETECCION o usa un loop mas seco.";

// The detector written the plain way, frame by frame with a full sort for the median:
// the optimised one must give exactly the same analysis and hits.
std::vector<OnsetFrame> plainOnsets(const Audio& audio) {
    const double R = audio.sampleRate;
    const size_t N = audio.samples.size() / 2;
    // A hop is 5 ms rounded down: 240 frames at 48 kHz, 220 at 44.1 kHz. At the 4 Hz rate of one
    // refusal case it would be 0, and the remainder taken below would divide by zero, hence the
    // floor of 1.
    size_t H = size_t(0.005 * R);
    if (H < 2) H = 1;
    // Coefficients of two one-pole low-pass filters, with corners at 2600 Hz and 180 Hz, that
    // separate the three bands.
    const double aH = 1 - std::exp(-2 * 3.14159265358979323846 * 2600 / R);
    const double aL = 1 - std::exp(-2 * 3.14159265358979323846 * 180 / R);
    double y1[2] = {0, 0}, y2[2] = {0, 0}, sums[3] = {0, 0, 0}, levels[3] = {0, 0, 0};
    std::vector<OnsetFrame> frames;
    for (size_t n = 0; n < N; ++n) {
        for (int c = 0; c < 2; ++c) {
            double x = audio.samples[2 * n + c];
            // The filters feed back on themselves, so one NaN or infinity let through would spoil
            // every later frame.
            if (!std::isfinite(x)) x = 0;
            y1[c] += (x - y1[c]) * aH;
            y2[c] += (x - y2[c]) * aL;
            // Low is what passes the 180 Hz filter, mid what lies between the two filters, and
            // high what the 2600 Hz filter removes. The three add up to x again.
            const double band[3] = {y2[c], y1[c] - y2[c], x - y1[c]};
            for (int b = 0; b < 3; ++b) sums[b] += band[b] * band[b];
        }
        // A frame is closed only when its hop is full, so samples left over after the last whole
        // hop reach no frame.
        if ((n + 1) % H == 0) {
            OnsetFrame f;
            double e[3];
            for (int b = 0; b < 3; ++b) {
                // The sum covers both channels of H frames, so dividing by 2H gives a mean square
                // that doesn't depend on the sample rate.
                e[b] = sums[b] / (2 * double(H));
                const double level = std::log(1 + 10000 * e[b]);
                // Only increases count; a decaying band gives 0. Levels start at 0, which is also
                // the level of silence (log 1), so a sound in the very first hop is a full rise.
                f.rise[b] = std::max(0.0, level - levels[b]);
                levels[b] = level;
                sums[b] = 0;
            }
            f.energy = e[0] + e[1] + e[2];
            f.onset = 1.15 * f.rise[0] + 1.0 * f.rise[1] + 0.7 * f.rise[2];
            frames.push_back(f);
        }
    }
    return frames;
}

// Reference for detectHits. A frame becomes a hit when its onset is a local peak above a threshold
// that follows the median around it and its energy is clearly above the frames just before. Hits
// close together are then reduced to the strongest.
std::vector<Hit> plainDetectHits(const Audio& audio, float sensitivity) {
    const double R = audio.sampleRate;
    const size_t N = audio.samples.size() / 2;
    // Compared in double without rounding: at 22,050 Hz a quarter second is 5512.5 frames, so 5512
    // are refused and 5513 accepted.
    if (0.25 * R > double(N) || double(N) > 60 * R) throw std::runtime_error(kBadLength);
    const size_t H = hitHop(audio.sampleRate);
    const std::vector<OnsetFrame> f = plainOnsets(audio);
    const size_t K = f.size();
    if (K < 3) throw std::runtime_error(kTooShort);
    double M = 0;
    for (size_t k = 0; k < K; ++k) M = std::max(M, f[k].onset);
    // Besides naming silence, this keeps M above zero for the division that gives the strength.
    if (M < 0.000001) throw std::runtime_error(kSilent);
    // More sensitivity lowers both parts of the threshold. At 55 the factor is 1.8 - 0.66 = 1.14
    // and the offset 0.025 + 0.0675 = 0.0925; at 100 they are 0.6 and 0.025.
    const double m = 1.8 - 0.012 * double(sensitivity), c = 0.025 + 0.0015 * (100 - double(sensitivity));
    std::vector<Hit> hits;
    double tLast = -1;
    // Stops one short of the end because a peak is judged against the frame after it.
    for (size_t k = 0; k + 1 < K; ++k) {
        std::vector<double> window;
        // Up to 41 frames centred on k, cut short at both ends of the loop. Frame k itself is in
        // it, so the window is not empty.
        for (size_t j = k >= 20 ? k - 20 : 0; j < std::min(k + 21, K); ++j) window.push_back(f[j].onset);
        std::sort(window.begin(), window.end());
        const double median = window[window.size() / 2];
        const double o = f[k].onset;
        // Not lower than the frame before but strictly higher than the one after: a run of equal
        // onsets yields one candidate, its last frame.
        if (!(o >= median * m + c && (k == 0 || o >= f[k - 1].onset) && o > f[k + 1].onset)) continue;
        double mean = 0;
        size_t count = 0;
        for (size_t j = k >= 8 ? k - 8 : 0; j < k; ++j, ++count) mean += f[j].energy;
        if (count) mean /= double(count);
        // The energy must exceed the mean of up to eight earlier frames by 12 %. At k = 0 there
        // are none, the mean stays 0 and the tiny fixed floor decides.
        if (!(f[k].energy > std::max(1.12 * mean, 0.000000001))) continue;
        Hit h;
        h.time = double(k * H) / R;
        h.strength = float(std::min(o / M, 1.0));
        const double* r = f[k].rise;
        // Ties go to the lower band, since a higher one must rise strictly more.
        h.band = r[2] > r[0] && r[2] > r[1] ? 2 : r[1] > r[0] ? 1 : 0;
        // tLast is the time of the hit that opened the cluster and stays put when a stronger one
        // replaces it, so a cluster can't stretch on and on. Its start at -1 sends the first hit
        // to the other branch, where no earlier hit is needed.
        if (h.time - tLast < 0.045) {
            if (h.strength > hits.back().strength) hits.back() = h;
        } else {
            hits.push_back(h);
            tLast = h.time;
        }
    }
    if (hits.empty()) throw std::runtime_error(kNoHits);
    if (hits.size() > 2048) throw std::runtime_error("Demasiados golpes. Acorta el loop o baja DETECCION.");
    return hits;
}

Audio silence(uint32_t rate, size_t frames) {
    Audio a;
    a.sampleRate = rate;
    a.samples.assign(2 * frames, 0.0f);
    return a;
}

enum Sound { kThump, kClick };

// A thump (one period of 50 Hz, low band) or a click (one sample, high band) at `ms`.
void add(Audio& a, double ms, float amplitude, Sound sound) {
    // Rounded down to a sample: 201 ms at 48 kHz is sample 9648, which is in hop 40 (9648 / 240 =
    // 40.2).
    const size_t at = size_t(ms * a.sampleRate / 1000.0);
    const size_t length = sound == kClick ? 1 : a.sampleRate / 50;
    // A sound that would run past the end of the loop is cut there.
    for (size_t i = 0; i < length && at + i < a.frames(); ++i) {
        const float v = sound == kClick ? amplitude
                                        : amplitude * float(std::sin(2 * 3.14159265358979323846 * double(i) / double(length)));
        // Added rather than assigned, so overlapping sounds and background noise mix.
        a.samples[2 * (at + i)] += v;
        a.samples[2 * (at + i) + 1] += v;
    }
}

// Hit times at 48 kHz are whole hops of 240 frames.
double hopTime(size_t k) { return double(k * 240) / 48000.0; }

TEST(HitDetection, ASingleSoundGivesOneFullStrengthHitInItsBand) {
    struct Case {
        const char* name;
        Sound sound;
        double ms;
        size_t frame;
        int band;
    } cases[] = {
        {"click", kClick, 201.0, 40, 2},
        {"thump", kThump, 300.0, 60, 0},
        {"click in frame 0", kClick, 0.5, 0, 2},
    };
    for (const Case& c : cases) {
        Audio a = silence(48000, 48000);
        add(a, c.ms, 0.8f, c.sound);
        const std::vector<Hit> hits = detectHits(a, 55.0f);
        ASSERT_EQ(hits.size(), 1u) << c.name;
        EXPECT_EQ(hits[0].time, hopTime(c.frame)) << c.name;
        // Strength is relative to the largest onset in the loop, so a lone hit has exactly 1.
        EXPECT_EQ(hits[0].strength, 1.0f) << c.name;
        EXPECT_EQ(hits[0].band, c.band) << c.name;
    }
}

TEST(HitDetection, HitsWithin45msMergeIntoTheStrongest) {
    struct Case {
        const char* name;
        std::vector<std::pair<double, float>> clicks;  // ms, amplitude
        std::vector<size_t> frames;                     // hops of the hits found
    } cases[] = {
        {"30 ms apart, first stronger", {{100, 0.8f}, {130, 0.4f}}, {20}},
        {"30 ms apart, second stronger", {{100, 0.4f}, {130, 0.8f}}, {26}},
        {"0, 30 and 60 ms", {{100, 0.5f}, {130, 0.5f}, {160, 0.5f}}, {20, 32}},
        {"the cluster spans 45 ms from its first hit", {{100, 0.4f}, {130, 0.8f}, {150, 0.4f}}, {26, 30}},
        {"50 ms apart", {{100, 0.5f}, {150, 0.5f}}, {20, 30}},
    };
    // In the fourth case the hit at hop 26 replaces the one at hop 20, but the 45 ms still run
    // from hop 20. The click at hop 30 is 50 ms from there and stands alone, though only 20 ms
    // after its neighbour.
    for (const Case& c : cases) {
        Audio a = silence(48000, 24000);
        // The extra half millisecond puts each click 24 samples inside its hop instead of on the
        // boundary.
        for (const auto& click : c.clicks) add(a, click.first + 0.5, click.second, kClick);
        const std::vector<Hit> hits = detectHits(a, 55.0f);
        std::vector<double> times, expected;
        for (const Hit& h : hits) times.push_back(h.time);
        for (size_t k : c.frames) expected.push_back(hopTime(k));
        EXPECT_EQ(times, expected) << c.name;
        EXPECT_EQ(hits, plainDetectHits(a, 55.0f)) << c.name;
    }
    // A merged hit takes the band of the stronger one too.
    Audio a = silence(48000, 24000);
    // The weak click opens the cluster in the high band, and the thump 30 ms later must replace
    // time, band and strength together.
    add(a, 100.5, 0.05f, kClick);
    add(a, 130.5, 0.8f, kThump);
    const std::vector<Hit> hits = detectHits(a, 55.0f);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].time, hopTime(26));
    EXPECT_EQ(hits[0].band, 0);
    EXPECT_EQ(hits[0].strength, 1.0f);
}

// A loop of sounds of random kinds, loudness and spacing over low background noise.
Audio busyLoop(uint32_t rate, double seconds, unsigned seed) {
    std::mt19937 rng(seed);
    Audio a = silence(rate, size_t(seconds * rate));
    std::uniform_real_distribution<float> noise(-0.003f, 0.003f), loud(0.02f, 0.9f);
    for (float& v : a.samples) v = noise(rng);
    std::uniform_real_distribution<double> gap(15.0, 180.0);
    // Gaps start at 15 ms, so some sounds fall within the 45 ms merging span. The last start
    // leaves 30 ms, room for a whole 20 ms thump.
    for (double ms = 10.0; ms < seconds * 1000.0 - 30.0; ms += gap(rng)) add(a, ms, loud(rng), rng() % 2 ? kClick : kThump);
    return a;
}

TEST(HitDetection, MoreSensitivityNeverFindsFewerHits) {
    const Audio a = busyLoop(44100, 4.0, 1);
    size_t previous = 0;
    for (int s = 0; s <= 100; s += 5) {
        const size_t count = detectHits(a, float(s)).size();
        EXPECT_GE(count, previous) << "sensitivity " << s;
        previous = count;
    }
    // Without this, a detector that ignored sensitivity would pass the loop above.
    EXPECT_GT(detectHits(a, 100.0f).size(), detectHits(a, 0.0f).size());
}

TEST(HitDetection, AHitMustRaiseTheTotalEnergy) {
    // A click over a steady loud tone rises in its own band but hardly adds energy.
    // Two periods of 400 Hz fill each analysis frame, so the tone's energy is even.
    Audio a = silence(48000, 24000);
    for (size_t i = 0; i < a.frames(); ++i)
        a.samples[2 * i] = a.samples[2 * i + 1] = 0.5f * float(std::sin(2 * 3.14159265358979323846 * 400.0 * double(i) / 48000.0));
    add(a, 250.5, 0.6f, kClick);
    // At 100 the onset threshold is at its lowest in the 0 to 100 range, which leaves the energy
    // check to turn the click away.
    const std::vector<Hit> hits = detectHits(a, 100.0f);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].time, 0.0);  // the tone's start
    Audio alone = silence(48000, 24000);
    add(alone, 250.5, 0.6f, kClick);
    // The control: without the tone the same click is found, in hop 50 (sample 12,024).
    EXPECT_EQ(detectHits(alone, 100.0f).at(0).time, hopTime(50));
}

TEST(HitDetection, TheLastAnalysisFrameNeverHoldsAHit) {
    Audio a = silence(48000, 24000 + 100);  // 100 frames left over after the last hop
    add(a, 100.5, 0.5f, kClick);
    add(a, 499.5, 0.9f, kClick);  // in frame 99, the last
    const std::vector<Hit> hits = detectHits(a, 55.0f);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].time, hopTime(20));
    // The louder click in the last frame gives no hit but still sets the maximum that strengths
    // are divided by.
    EXPECT_LT(hits[0].strength, 1.0f);
}

TEST(HitDetection, Refusals) {
    Audio quiet = silence(48000, 24000);
    // Its onset is a few millionths: over the 0.000001 that counts as silence, far under the
    // 0.0925 offset at 55.
    add(quiet, 100.5, 0.0005f, kClick);
    Audio tiny;  // four frames per second: one analysis frame of one frame
    tiny.sampleRate = 4;
    // One frame at 4 Hz is exactly 0.25 s, so the length check lets it through and the count of
    // analysis frames refuses it.
    tiny.samples = {0.5f, 0.5f};
    struct Case {
        const char* name;
        Audio audio;
        const char* message;
    } cases[] = {
        {"silence", silence(48000, 24000), kSilent},
        {"too quiet for the threshold", quiet, kNoHits},
        {"one frame under a quarter second", silence(48000, 11999), kBadLength},
        {"one frame over a minute", silence(16000, 960001), kBadLength},
        {"fewer than three analysis frames", tiny, kTooShort},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(refusalOf([&] { detectHits(c.audio, 55.0f); }), c.message) << c.name;
        EXPECT_EQ(refusalOf([&] { plainDetectHits(c.audio, 55.0f); }), c.message) << c.name;
    }
}

TEST(HitDetection, AQuarterSecondIsMeasuredExactly) {
    // 22,050 / 4 = 5,512 frames pass the reader, but are 0.25 s less half a frame.
    const wavfixture::Format f{1, 2, 22050, 16};
    const Bytes file = wavfixture::wav(f, std::vector<double>(2 * 5512, 0.0));
    const Audio a = readDrumWavBytes(file.data(), file.size());
    EXPECT_EQ(refusalOf([&] { detectHits(a, 55.0f); }), kBadLength);
    Audio longer = silence(22050, 5513);
    add(longer, 100.0, 0.5f, kClick);
    EXPECT_EQ(detectHits(longer, 55.0f).size(), 1u);
}

// Both lists stay empty after a refusal, so matching messages go with matching hits, and a refusal
// by just one detector shows in the first check.
void expectSameOutcome(const Audio& a, float sensitivity) {
    std::vector<Hit> fast, plain;
    const std::string fastRefusal = refusalOf([&] { fast = detectHits(a, sensitivity); });
    const std::string plainRefusal = refusalOf([&] { plain = plainDetectHits(a, sensitivity); });
    EXPECT_EQ(fastRefusal, plainRefusal) << a.sampleRate << " Hz at " << sensitivity;
    EXPECT_EQ(fast, plain) << a.sampleRate << " Hz at " << sensitivity;
}

void expectSameHits(const Audio& a, float sensitivity) {
    const OnsetFrames fast = analyseOnsets(a);
    const std::vector<OnsetFrame> plain = plainOnsets(a);
    ASSERT_EQ(fast.size(), plain.size());
    for (size_t k = 0; k < fast.size(); ++k) {
        const OnsetFrame &x = fast[k], &y = plain[k];
        // Exact equality on purpose: a reordered sum in the fast version can change the last bit
        // and, at a threshold, a hit.
        ASSERT_TRUE(x.rise[0] == y.rise[0] && x.rise[1] == y.rise[1] && x.rise[2] == y.rise[2] &&
                    x.energy == y.energy && x.onset == y.onset)
            << "analysis frame " << k << " of " << a.sampleRate << " Hz";
    }
    expectSameOutcome(a, sensitivity);
}

TEST(HitDetection, SameHitsAsThePlainAlgorithm) {
    struct Case {
        uint32_t rate;
        double seconds;
        float sensitivity;
    } cases[] = {{16000, 2.0, 55.0f}, {22050, 1.0, 100.0f}, {44100, 3.0, 0.0f}, {48000, 2.0, 37.5f}, {96000, 1.5, 80.0f}};
    unsigned seed = 0;
    for (const Case& c : cases) {
        Audio a = busyLoop(c.rate, c.seconds, ++seed);
        // A sample that is not finite counts as silence.
        a.samples[777] = std::numeric_limits<float>::quiet_NaN();
        // Odd indices are right-channel samples, so the left one of the same frame still counts.
        a.samples[1001] = std::numeric_limits<float>::infinity();
        expectSameHits(a, c.sensitivity);
    }
    // Equal clicks 10 ms apart: half of every median window is loud, half is quiet.
    Audio comb = silence(48000, 24000);
    // Ten milliseconds are two hops at 48 kHz, so loud and quiet hops alternate.
    for (double ms = 0.5; ms < 500.0; ms += 10.0) add(comb, ms, 0.5f, kClick);
    // Past 150 % the threshold falls as the median rises; the plug-in never goes there.
    for (float s : {0.0f, 55.0f, 100.0f, 200.0f}) expectSameHits(comb, s);
    const std::vector<double> pattern = wavfixture::drumPattern(96000, 96000 * 4);
    Audio drums = silence(96000, 96000 * 4);
    for (size_t i = 0; i < pattern.size(); ++i) drums.samples[i] = float(pattern[i]);
    for (float s : {0.0f, 55.0f, 100.0f, 200.0f}) expectSameHits(drums, s);
}

}  // namespace
}  // namespace ensemble
