#include "ensemble/drums/hit_detection.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>

#include "ensemble/drums/pcm24_packed.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ensemble {

const char* const kNoHitsText = "No hay golpes claros. Aumenta DETECCION o usa un loop mas seco.";
const char* const kTooManyHitsText = "Demasiados golpes. Acorta el loop o baja DETECCION.";

namespace {

const char* const kBadLength = "Usa un loop de drums entre 0.25 y 60 segundos.";
const char* const kTooShort = "Loop demasiado corto.";
const char* const kSilent = "No se detectan golpes en el WAV. Usa drums sin melodias.";
const char* const kNoHits = kNoHitsText;
const char* const kTooManyHits = kTooManyHitsText;

constexpr double kPi = 3.14159265358979323846;
constexpr double kHighSplitHz = 2600.0;
constexpr double kLowSplitHz = 180.0;
constexpr double kMergeSeconds = 0.045;
constexpr int kMedianReach = 20;   // frames on each side of the local median's window
constexpr int kBackingFrames = 8;  // frames whose mean energy a hit must rise above

using Splitter = OnsetAnalyser::Splitter;

// Runs both channels' filters over `count` frames and adds the bands' squares to `sum`.
// Every operation is the frame-by-frame one in the same order, so the rounding is the
// same whichever form runs: the packed form only works on both channels at once.
#if defined(__SSE2__)
// Both channels' filters in the two lanes of a register (lane 0 left, lane 1 right), and
// the band sums: the low and mid in one register, the high in the low lane of another.
struct PackedSplit {
    __m128d y1, y2, sLowMid, sHigh;

    PackedSplit(const Splitter& left, const Splitter& right, const double sum[3])
        : y1(_mm_set_pd(right.y1, left.y1)),
          y2(_mm_set_pd(right.y2, left.y2)),
          sLowMid(_mm_set_pd(sum[1], sum[0])),
          sHigh(_mm_set_sd(sum[2])) {}

    // One frame of both channels, finite.
    __attribute__((always_inline)) void step(__m128d x, __m128d kH, __m128d kL) {
        y1 = _mm_add_pd(y1, _mm_mul_pd(_mm_sub_pd(x, y1), kH));
        y2 = _mm_add_pd(y2, _mm_mul_pd(_mm_sub_pd(x, y2), kL));
        const __m128d mid = _mm_sub_pd(y1, y2), high = _mm_sub_pd(x, y1);
        const __m128d low2 = _mm_mul_pd(y2, y2), mid2 = _mm_mul_pd(mid, mid), high2 = _mm_mul_pd(high, high);
        // Left before right, as the frames give them.
        sLowMid = _mm_add_pd(sLowMid, _mm_unpacklo_pd(low2, mid2));
        sLowMid = _mm_add_pd(sLowMid, _mm_unpackhi_pd(low2, mid2));
        sHigh = _mm_add_sd(sHigh, high2);
        sHigh = _mm_add_sd(sHigh, _mm_unpackhi_pd(high2, high2));
    }

    void store(Splitter& left, Splitter& right, double sum[3]) const {
        left.y1 = _mm_cvtsd_f64(y1), right.y1 = _mm_cvtsd_f64(_mm_unpackhi_pd(y1, y1));
        left.y2 = _mm_cvtsd_f64(y2), right.y2 = _mm_cvtsd_f64(_mm_unpackhi_pd(y2, y2));
        sum[0] = _mm_cvtsd_f64(sLowMid), sum[1] = _mm_cvtsd_f64(_mm_unpackhi_pd(sLowMid, sLowMid));
        sum[2] = _mm_cvtsd_f64(sHigh);
    }
};

inline void splitFrames(const float* samples, size_t count, double aH, double aL, Splitter& left, Splitter& right,
                        double sum[3]) {
    PackedSplit split(left, right, sum);
    const __m128d kH = _mm_set1_pd(aH), kL = _mm_set1_pd(aL);
    const __m128d absMask = _mm_castsi128_pd(_mm_set1_epi64x(0x7FFFFFFFFFFFFFFFll));
    const __m128d largest = _mm_set1_pd(std::numeric_limits<double>::max());
    for (size_t i = 0; i < count; ++i) {
        __m128d x = _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(samples + 2 * i))));
        // A sample that is not finite counts as 0.
        x = _mm_and_pd(x, _mm_cmple_pd(_mm_and_pd(x, absMask), largest));
        split.step(x, kH, kL);
    }
    split.store(left, right, sum);
}
#else
inline void splitFrames(const float* samples, size_t count, double aH, double aL, Splitter& left, Splitter& right,
                        double sum[3]) {
    Splitter* channels[2] = {&left, &right};
    for (size_t i = 0; i < count; ++i) {
        for (int c = 0; c < 2; ++c) {
            Splitter& f = *channels[c];
            double x = samples[2 * i + c];
            if (!std::isfinite(x)) x = 0.0;
            f.y1 += (x - f.y1) * aH;
            f.y2 += (x - f.y2) * aL;
            const double low = f.y2, mid = f.y1 - f.y2, high = x - f.y1;
            sum[0] += low * low;
            sum[1] += mid * mid;
            sum[2] += high * high;
        }
    }
}
#endif

#if defined(__SSE2__) && ENSEMBLE_PCM24_PACKED
// splitFrames over packed 24-bit stereo frames, decoded here two frames at a time as the
// reader decodes them and stored to `values` when it is not null. The filters wait on
// each other frame after frame, which leaves the decoding room to run beside them, where
// a pass of its own would cost a third as much again. Integers are always finite.
__attribute__((target("ssse3"))) void splitPcm24Frames(const uint8_t* bytes, float* values, size_t count, double aH,
                                                     double aL, Splitter& left, Splitter& right, double sum[3]) {
    PackedSplit split(left, right, sum);
    const __m128d kH = _mm_set1_pd(aH), kL = _mm_set1_pd(aL);
    size_t i = 0;
    for (; i + 2 <= count; i += 2) {
        const __m128 v = decodePcm24Four(bytes + 6 * i);
        if (values) _mm_storeu_ps(values + 2 * i, v);
        split.step(_mm_cvtps_pd(v), kH, kL);
        split.step(_mm_cvtps_pd(_mm_movehl_ps(v, v)), kH, kL);
    }
    if (i < count) {
        // The last frame alone; its four bytes past the end are read and left.
        const __m128 v = decodePcm24Four(bytes + 6 * i);
        if (values) _mm_storel_pi(reinterpret_cast<__m64*>(values + 2 * i), v);
        split.step(_mm_cvtps_pd(v), kH, kL);
    }
    split.store(left, right, sum);
}
#endif

// The value of rank count / 2 in ascending order of the onset values of `frames[0..count)`.
double localMedian(const OnsetFrame* frames, size_t count) {
    double window[2 * kMedianReach + 1];
    for (size_t i = 0; i < count; ++i) window[i] = frames[i].onset;
    std::nth_element(window, window + count / 2, window + count);
    return window[count / 2];
}

}  // namespace

int32_t bandOfFrame(const OnsetFrame& f) {
    return f.rise[2] > f.rise[0] && f.rise[2] > f.rise[1] ? 2 : f.rise[1] > f.rise[0] ? 1 : 0;
}

size_t hitHop(uint32_t sampleRate) {
    const size_t hop = size_t(0.005 * double(sampleRate));
    return hop < 2 ? 1 : hop;
}

OnsetAnalyser::OnsetAnalyser(uint32_t sampleRate, size_t frames)
    : hop_(hitHop(sampleRate)),
      aH_(1.0 - std::exp(-2.0 * kPi * kHighSplitHz / double(sampleRate))),
      aL_(1.0 - std::exp(-2.0 * kPi * kLowSplitHz / double(sampleRate))) {
    frames_.reserve(frames / hop_);
}

void OnsetAnalyser::add(const float* values, size_t count) {
    while (count > 0) {
        const size_t n = std::min(count, hop_ - filled_);
        splitFrames(values, n, aH_, aL_, left_, right_, sum_);
        values += 2 * n;
        count -= n;
        filled_ += n;
        if (filled_ == hop_) closeFrame();
    }
}

bool OnsetAnalyser::addPcm24Stereo(const uint8_t* bytes, float* values, size_t count) {
#if defined(__SSE2__) && ENSEMBLE_PCM24_PACKED
    if (!__builtin_cpu_supports("ssse3")) return false;
    while (count > 0) {
        const size_t n = std::min(count, hop_ - filled_);
        splitPcm24Frames(bytes, values, n, aH_, aL_, left_, right_, sum_);
        bytes += 6 * n;
        if (values) values += 2 * n;
        count -= n;
        filled_ += n;
        if (filled_ == hop_) closeFrame();
    }
    return true;
#else
    (void)bytes, (void)values, (void)count;
    return false;
#endif
}

void OnsetAnalyser::closeFrame() {
    OnsetFrame f;
    double energy[3];
    for (int b = 0; b < 3; ++b) {
        energy[b] = sum_[b] / (2.0 * double(hop_));
        const double l = std::log(1.0 + 10000.0 * energy[b]);
        f.rise[b] = std::max(0.0, l - level_[b]);
        level_[b] = l;
        sum_[b] = 0.0;
    }
    f.energy = energy[0] + energy[1] + energy[2];
    f.onset = 1.15 * f.rise[0] + 1.0 * f.rise[1] + 0.7 * f.rise[2];
    frames_.push_back(f);
    filled_ = 0;
}

OnsetFrames analyseOnsets(const Audio& audio) {
    OnsetAnalyser analyser(audio.sampleRate, audio.frames());
    analyser.add(audio.samples.data(), audio.frames());
    return analyser.take();
}

std::vector<Hit> detectHits(const Audio& audio, float sensitivity) {
    checkHitLength(audio.sampleRate, audio.frames());
    return pickHits(analyseOnsets(audio), audio.sampleRate, sensitivity);
}

void checkHitLength(uint32_t sampleRate, size_t frames) {
    if (0.25 * double(sampleRate) > double(frames) || uint64_t(frames) > 60 * uint64_t(sampleRate))
        throw std::runtime_error(kBadLength);
    if (frames / hitHop(sampleRate) < 3) throw std::runtime_error(kTooShort);
}

double largestOnset(const OnsetFrames& analysis) {
    double largest = 0.0;
    for (const OnsetFrame& f : analysis) largest = std::max(largest, f.onset);
    if (largest < 0.000001) throw std::runtime_error(kSilent);
    return largest;
}

std::vector<Hit> pickHits(const OnsetFrames& analysis, uint32_t sampleRate, float sensitivity) {
    const double rate = sampleRate;
    const size_t hop = hitHop(sampleRate);
    const size_t count = analysis.size();
    const double largest = largestOnset(analysis);

    const double s = sensitivity;
    const double multiplier = 1.8 - 0.012 * s;
    const double offset = 0.025 + 0.0015 * (100.0 - s);

    // Whether o reaches median * multiplier + offset. While the multiplier is not
    // negative that sum grows with the median, also as rounded, so it is reached
    // exactly when the values whose own sum o reaches include the median's rank: a
    // count instead of a selection.
    const bool growing = multiplier >= 0.0;
    const auto threshold = [&](const OnsetFrame* window, size_t n) {
        return localMedian(window, n) * multiplier + offset;
    };
    const auto reaches = [&](double o, const OnsetFrame* window, size_t n) {
        if (!growing) return o >= threshold(window, n);
        size_t below = 0;
        for (size_t i = 0; i < n; ++i) below += o >= window[i].onset * multiplier + offset;
        return below > n / 2;
    };

    std::vector<Hit> hits;
    double lastTime = -1.0;
    for (size_t k = 0; k + 1 < count; ++k) {
        const OnsetFrame& f = analysis[k];
        const double o = f.onset;
        // The cheap peak tests first; the median is needed only at a peak.
        if (!(k == 0 || o >= analysis[k - 1].onset) || !(o > analysis[k + 1].onset)) continue;
        const size_t from = k >= size_t(kMedianReach) ? k - kMedianReach : 0;
        const size_t to = std::min(k + kMedianReach + 1, count);
        if (!reaches(o, analysis.data() + from, to - from)) continue;

        const size_t backFrom = k >= size_t(kBackingFrames) ? k - kBackingFrames : 0;
        double mean = 0.0;
        if (k > backFrom) {
            for (size_t j = backFrom; j < k; ++j) mean += analysis[j].energy;
            mean /= double(k - backFrom);
        }
        if (!(f.energy > std::max(1.12 * mean, 0.000000001))) continue;

        Hit hit;
        hit.time = double(k * hop) / rate;
        hit.strength = float(std::min(o / largest, 1.0));
        hit.band = bandOfFrame(f);
        if (hit.time - lastTime < kMergeSeconds) {
            if (hit.strength > hits.back().strength) hits.back() = hit;
        } else {
            // Merging never removes a hit, so once past the limit the answer is known.
            if (hits.size() == kMaxHits) throw std::runtime_error(kTooManyHits);
            hits.push_back(hit);
            lastTime = hit.time;
        }
    }
    if (hits.empty()) throw std::runtime_error(kNoHits);
    return hits;
}

}  // namespace ensemble
