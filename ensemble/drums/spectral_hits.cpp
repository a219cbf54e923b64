#include "ensemble/drums/spectral_hits.hpp"

#include <aubio/aubio.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>

#include "ensemble/drums/hit_detection.hpp"

namespace ensemble {

namespace {

// Chosen by measurement on drum loops sequenced from a recorded kit's samples and on
// programmed loops (bench/hit_corpus_report), against aubio's other methods (hfc,
// complex, specflux, energy) and thresholds from 0.1 to 1:
// - "kl", the Kullback-Liebler distance between successive spectra with aubio's adaptive
//   whitening: it finds soft hi-hats and ghost notes and ignores the decay of a ringing
//   snare, tom or cymbal. "complex" and "hfc" missed up to 8 % of the soft hits, and
//   "specflux" and "energy" took up to a tenth of the hits in decays;
// - a hop of about 5.8 ms (256 frames at 44.1 kHz) and a window of four hops (23 ms):
//   halving the hop changed nothing that matters and doubles the work;
// - threshold 0.4 at the default DETECCION (55): 0.35 let 4 % false hits through,
//   0.5 began to miss soft hits;
// - a minimum gap of 30 ms between hits, under a flam; 45 ms changed nothing.
const char* const kMethod = "kl";
constexpr double kHopSeconds = 0.0058;
constexpr uint32_t kWindowHops = 4;
constexpr double kDefaultThreshold = 0.4;
constexpr double kMinimumGapSeconds = 0.030;
// Quieter than this (after the loop's peak is brought to full scale) is no hit.
constexpr double kSilenceDb = -70.0;

struct OnsetDeleter {
    void operator()(aubio_onset_t* o) const { del_aubio_onset(o); }
};
struct VectorDeleter {
    void operator()(fvec_t* v) const { del_fvec(v); }
};

// The power of two nearest to `frames` (in the logarithm), at least 64.
uint32_t nearestPowerOfTwo(double frames) {
    uint32_t p = 64;
    while (p < (1u << 16) && double(p) * std::sqrt(2.0) < frames) p *= 2;
    return p;
}

}  // namespace

SpectralSetup spectralSetup(uint32_t sampleRate, float sensitivity) {
    SpectralSetup s;
    s.hop = nearestPowerOfTwo(kHopSeconds * double(sampleRate));
    s.window = s.hop * kWindowHops;
    // DETECCION scales the threshold geometrically: every 25 points halve or double
    // it, so that 55 gives the measured 0.4, 100 gives 0.12 (soft, dense playing) and
    // 0 gives 1.39 (only the clearest hits). Higher DETECCION, more hits, as with BANDAS.
    s.threshold = kDefaultThreshold * std::exp2((55.0 - double(sensitivity)) / 25.0);
    return s;
}

std::vector<Hit> detectSpectralHits(const Audio& audio, float sensitivity) {
    const uint32_t rate = audio.sampleRate;
    const size_t frames = audio.frames();
    checkHitLength(rate, frames);
    const OnsetFrames bands = analyseOnsets(audio);
    largestOnset(bands);

    const SpectralSetup setup = spectralSetup(rate, sensitivity);
    const float* values = audio.samples.data();
    float peak = 0.0f;
    for (size_t i = 0; i < 2 * frames; ++i)
        if (std::isfinite(values[i])) peak = std::max(peak, std::fabs(values[i]));
    const float gain = peak > 0.0f ? 0.5f / peak : 0.5f;

    std::unique_ptr<aubio_onset_t, OnsetDeleter> onset(
        new_aubio_onset(kMethod, setup.window, setup.hop, rate));
    std::unique_ptr<fvec_t, VectorDeleter> in(new_fvec(setup.hop));
    std::unique_ptr<fvec_t, VectorDeleter> out(new_fvec(1));
    if (!onset || !in || !out) throw std::runtime_error(kNoHitsText);
    aubio_onset_set_threshold(onset.get(), smpl_t(setup.threshold));
    aubio_onset_set_minioi_s(onset.get(), smpl_t(kMinimumGapSeconds));
    aubio_onset_set_silence(onset.get(), smpl_t(kSilenceDb));

    std::vector<size_t> starts;
    // Past the end, silence lets the peak picker reach the loop's last hits.
    const size_t tail = setup.window + 8 * size_t(setup.hop);
    for (size_t at = 0; at < frames + tail; at += setup.hop) {
        for (uint32_t j = 0; j < setup.hop; ++j) {
            const size_t f = at + j;
            float v = 0.0f;
            if (f < frames) {
                const float l = values[2 * f], r = values[2 * f + 1];
                v = (std::isfinite(l) ? l : 0.0f) + (std::isfinite(r) ? r : 0.0f);
            }
            in->data[j] = v * gain;
        }
        aubio_onset_do(onset.get(), in.get(), out.get());
        if (out->data[0] == 0) continue;
        const size_t start = aubio_onset_get_last(onset.get());
        if (start >= frames) continue;
        if (!starts.empty() && start <= starts.back()) continue;
        starts.push_back(start);
    }

    // Each hit takes its time, strength and band from the band detector's 5 ms analysis
    // frames: the frame with the largest onset value (the weighted rise of the three
    // bands' log energy) from one frame before aubio's start to three after it. Its
    // start is the hit's time (closer to the attack than aubio's, by 1.7 ms against 4.4
    // on the recorded kit); its onset value over the largest of all the hits' is the
    // strength (at least 0.01); the band whose energy rose most in it is the band. So
    // the grid, the generator's targets and the velocities read the hits as they read
    // the band detector's.
    const size_t bandHop = hitHop(rate);
    std::vector<Hit> hits;
    std::vector<double> raw;
    for (size_t start : starts) {
        const size_t k0 = start / bandHop;
        const size_t from = k0 > 0 ? k0 - 1 : 0;
        const size_t to = std::min(k0 + 4, bands.size());
        size_t best = from < bands.size() ? from : bands.size() - 1;
        for (size_t k = from; k < to; ++k)
            if (bands[k].onset > bands[best].onset) best = k;
        const OnsetFrame& f = bands[best];
        Hit hit;
        hit.time = double(best * bandHop) / rate;
        hit.band = f.rise[2] > f.rise[0] && f.rise[2] > f.rise[1] ? 2 : f.rise[1] > f.rise[0] ? 1 : 0;
        if (!hits.empty() && hit.time <= hits.back().time) {
            if (f.onset > raw.back()) {
                hits.back().band = hit.band;
                raw.back() = f.onset;
            }
            continue;
        }
        if (hits.size() == kMaxHits) throw std::runtime_error(kTooManyHitsText);
        hits.push_back(hit);
        raw.push_back(f.onset);
    }
    if (hits.empty()) throw std::runtime_error(kNoHitsText);
    const double largest = *std::max_element(raw.begin(), raw.end());
    for (size_t i = 0; i < hits.size(); ++i)
        hits[i].strength = largest > 0.0 ? float(std::max(std::min(raw[i] / largest, 1.0), 0.01)) : 1.0f;
    return hits;
}

}  // namespace ensemble
