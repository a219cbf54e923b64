#include "ensemble/drums/spectral_hits.hpp"

#include <aubio/aubio.h>
#include <aubio/onset/peakpicker.h>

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
// How far before aubio's start a hit's attack is looked for, in 5 ms frames.
constexpr size_t kEarlierFrames = 6;

struct Deleter {
    void operator()(aubio_onset_t* o) const { del_aubio_onset(o); }
    void operator()(fvec_t* v) const { del_fvec(v); }
    void operator()(cvec_t* v) const { del_cvec(v); }
    void operator()(aubio_fft_t* v) const { del_aubio_fft(v); }
    void operator()(aubio_spectral_whitening_t* v) const { del_aubio_spectral_whitening(v); }
    void operator()(aubio_specdesc_t* v) const { del_aubio_specdesc(v); }
    void operator()(aubio_peakpicker_t* v) const { del_aubio_peakpicker(v); }
};
template <typename T>
using Owned = std::unique_ptr<T, Deleter>;

// aubio's onset detection for one loop, step by step as aubio_onset_do takes it
// (phase vocoder, adaptive whitening, compression, the method's spectral descriptor,
// peak picking, then the silence gate, the minimum gap and the delay), with one
// difference: the spectrum's phase is never computed. aubio_onset_do's phase vocoder
// takes an arc tangent per bin for every window, a third of the whole detection, and
// neither "kl", the whitening nor the compression read it. The whitening, compression
// and delay are those aubio gives "kl" (new_aubio_onset's defaults, read back from it).
class Onsets {
public:
    Onsets(const SpectralSetup& setup, uint32_t rate)
        : hop_(setup.hop), window_(setup.window) {
        Owned<aubio_onset_t> defaults(new_aubio_onset(kMethod, setup.window, setup.hop, rate));
        fft_.reset(new_aubio_fft(setup.window));
        shape_.reset(new_aubio_window(const_cast<char*>("hanningz"), setup.window));
        frame_.reset(new_fvec(setup.window));
        compact_.reset(new_fvec(setup.window));
        spectrum_.reset(new_cvec(setup.window));
        whitening_.reset(new_aubio_spectral_whitening(setup.window, setup.hop, rate));
        descriptor_.reset(new_aubio_specdesc(kMethod, setup.window));
        described_.reset(new_fvec(1));
        picker_.reset(new_aubio_peakpicker());
        picked_.reset(new_fvec(1));
        hopValues_.reset(new_fvec(setup.hop));
        if (!defaults || !fft_ || !shape_ || !frame_ || !compact_ || !spectrum_ || !whitening_ || !descriptor_ ||
            !described_ || !picker_ || !picked_ || !hopValues_)
            throw std::runtime_error(kNoHitsText);
        whiten_ = aubio_onset_get_awhitening(defaults.get()) != 0;
        compression_ = aubio_onset_get_compression(defaults.get());
        delay_ = aubio_onset_get_delay(defaults.get());
        aubio_peakpicker_set_threshold(picker_.get(), smpl_t(setup.threshold));
        minimumGap_ = uint32_t(kMinimumGapSeconds * rate);
        history_.assign(window_, 0.0f);
    }

    // The next hop of values; true with the onset's start in `start` when one is found.
    float* hop() { return hopValues_->data; }
    bool next(size_t& start) {
        // Slide the window by one hop and take the new values at its end.
        std::copy(history_.begin() + hop_, history_.end(), history_.begin());
        std::copy(hopValues_->data, hopValues_->data + hop_, history_.end() - hop_);
        // Windowed, and its halves swapped (the window is a power of two), as the phase
        // vocoder hands a frame to the transform.
        const uint32_t half = window_ / 2;
        for (uint32_t i = 0; i < half; ++i) {
            frame_->data[i + half] = history_[i] * shape_->data[i];
            frame_->data[i] = history_[i + half] * shape_->data[i + half];
        }
        aubio_fft_do_complex(fft_.get(), frame_.get(), compact_.get());
        aubio_fft_get_norm(compact_.get(), spectrum_.get());
        if (whiten_) aubio_spectral_whitening_do(whitening_.get(), spectrum_.get());
        if (compression_ > 0) cvec_logmag(spectrum_.get(), smpl_t(compression_));
        aubio_specdesc_do(descriptor_.get(), spectrum_.get(), described_.get());
        aubio_peakpicker_do(picker_.get(), described_.get(), picked_.get());
        const double found = picked_->data[0];
        bool onset = false;
        if (found > 0) {
            if (aubio_silence_detection(hopValues_.get(), smpl_t(kSilenceDb)) == 0) {
                const uint64_t at = total_ + uint64_t(std::lround(found * hop_));
                if (last_ + minimumGap_ < at) {
                    last_ = at;
                    onset = true;
                }
            }
        } else if (total_ <= delay_ && aubio_silence_detection(hopValues_.get(), smpl_t(kSilenceDb)) == 0 &&
                   (total_ == 0 || last_ + minimumGap_ < total_)) {
            // Sound from the very start: an onset at the start, as aubio marks it.
            last_ = total_ + delay_;
            onset = true;
        }
        total_ += hop_;
        if (onset) start = last_ >= delay_ ? size_t(last_ - delay_) : 0;
        return onset;
    }

private:
    uint32_t hop_, window_;
    Owned<aubio_fft_t> fft_;
    Owned<fvec_t> shape_, frame_, compact_, described_, picked_, hopValues_;
    Owned<cvec_t> spectrum_;
    Owned<aubio_spectral_whitening_t> whitening_;
    Owned<aubio_specdesc_t> descriptor_;
    Owned<aubio_peakpicker_t> picker_;
    std::vector<float> history_;
    bool whiten_ = false;
    double compression_ = 0;
    uint64_t delay_ = 0, minimumGap_ = 0, total_ = 0, last_ = 0;
};

}  // namespace

// The power of two nearest to `frames` (in the logarithm), at least 64.
uint32_t nearestPowerOfTwo(double frames) {
    uint32_t p = 64;
    while (p < (1u << 16) && double(p) * std::sqrt(2.0) < frames) p *= 2;
    return p;
}

// How the right channel joins the left for the analysis: added, unless the channels
// hold one signal in opposite phase (a polarity flipped in a stereo export, a
// mid/side mistake), whose sum cancels to nothing and would be refused as having no
// hits, while the difference holds the whole loop. Only strongly opposed channels
// (a correlation below -0.6) are subtracted: every ordinary loop is analysed as
// before, wide stereo included.
float rightChannelSign(const Audio& audio) {
    const float* values = audio.samples.data();
    double sum = 0.0, difference = 0.0;
    for (size_t f = 0; f < audio.frames(); ++f) {
        const double l = std::isfinite(values[2 * f]) ? values[2 * f] : 0.0;
        const double r = std::isfinite(values[2 * f + 1]) ? values[2 * f + 1] : 0.0;
        sum += (l + r) * (l + r);
        difference += (l - r) * (l - r);
    }
    return 4.0 * sum < difference ? -1.0f : 1.0f;
}

SpectralSetup spectralSetup(uint32_t sampleRate, float sensitivity) {
    SpectralSetup s;
    // At 88.2 and 96 kHz every two frames are averaged into one: the same analysis as at
    // 44.1 or 48 kHz, for half the work (drums carry nothing of their attack above 20 kHz).
    s.step = sampleRate >= 88200 ? 2 : 1;
    s.hop = nearestPowerOfTwo(kHopSeconds * double(sampleRate / s.step));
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
    const float side = rightChannelSign(audio);

    // The channels' sum (and with a step of 2 the frames' too) brought to full scale.
    const uint32_t step = setup.step;
    const float scale = gain / float(step);
    const size_t analysed = frames / step;
    Onsets onsets(setup, rate / step);
    std::vector<size_t> starts;
    // Past the end, silence lets the peak picker reach the loop's last hits.
    const size_t tail = setup.window + 8 * size_t(setup.hop);
    for (size_t at = 0; at < analysed + tail; at += setup.hop) {
        float* in = onsets.hop();
        for (uint32_t j = 0; j < setup.hop; ++j) {
            const size_t a = at + j;
            float v = 0.0f;
            if (a < analysed)
                for (size_t f = a * step; f < (a + 1) * step; ++f) {
                    const float l = values[2 * f], r = values[2 * f + 1];
                    v += (std::isfinite(l) ? l : 0.0f) + side * (std::isfinite(r) ? r : 0.0f);
                }
            in[j] = v * scale;
        }
        size_t start = 0;
        if (!onsets.next(start)) continue;
        start *= step;
        if (start >= frames) continue;
        if (!starts.empty() && start <= starts.back()) continue;
        starts.push_back(start);
    }
    // Each hit takes its time, strength and band from the band detector's 5 ms analysis
    // frames: the frame with the largest onset value (the weighted rise of the three
    // bands' log energy) from six frames (30 ms, the minimum gap) before aubio's start
    // to three after it, never reaching back to the hit before. aubio places some
    // onsets up to 25 ms late, after the attack, where the frames rise little; on the
    // recorded kit a loud snare then got the strength of its tail. The frame's start is
    // the hit's time (1.6 ms from the true attack on average, against 4.4 for aubio's);
    // its onset value over the largest of all the hits' is the strength (at least 0.01);
    // the band whose energy rose most in it is the band. So the grid, the generator's
    // targets and the velocities read the hits as they read the band detector's.
    const size_t bandHop = hitHop(rate);
    std::vector<Hit> hits;
    std::vector<double> raw;
    size_t lastFrame = 0;
    for (size_t start : starts) {
        const size_t k0 = start / bandHop;
        size_t from = k0 > kEarlierFrames ? k0 - kEarlierFrames : 0;
        if (!hits.empty()) from = std::max(from, lastFrame + 1);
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
        lastFrame = best;
    }
    if (hits.empty()) throw std::runtime_error(kNoHitsText);
    const double largest = *std::max_element(raw.begin(), raw.end());
    for (size_t i = 0; i < hits.size(); ++i)
        hits[i].strength = largest > 0.0 ? float(std::max(std::min(raw[i] / largest, 1.0), 0.01)) : 1.0f;
    return hits;
}

}  // namespace ensemble
