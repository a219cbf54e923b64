#include "ensemble/drums/recording_hits.hpp"

#include <aubio/aubio.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>

#include "ensemble/drums/hit_detection.hpp"
#include "ensemble/drums/spectral_hits.hpp"

namespace ensemble {

namespace {

// Chosen by measurement (bench/hit_corpus_report) on 13 real recordings of a drummer
// (the drum-only stems of MDB Drums, 1500 annotated onsets: rock, punk, metal, reggae,
// a ride-cymbal shuffle) beside the report's sampled-kit and programmed loops, which
// must keep every true hit and at most 3 % false ones. aubio's own methods at their
// best threshold stayed near an F-measure of 0.92 with one recording near 0.7:
// "specflux" (0.92) took a sixth of the programmed loops' hits in decays, "specdiff"
// (0.92) missed three programmed hits, "hfc" (0.90), "complex", "kl" and "mkl" (0.85
// and below) missed the soft strokes of a loud kit, "energy" and "wphase" (0.89 and
// below) took decays for hits; moving their hits in time won nothing back. What works
// (F 0.97, no recording below 0.91, the sampled kit 1 false hit, the programmed
// loops none) is the rise of a log-compressed spectrum summed in twelve bands an
// octave (30 Hz to 17 kHz), each band's rise counted over the largest level of it and
// its two neighbours three hops (17 ms) before, picked offline: a hit is the largest
// value within 30 ms each side and exceeds the mean from 200 ms before to 70 ms after
// it by 1.5. Each choice against its neighbour, the others kept:
// - log levels weigh a soft hi-hat's rise as a loud kick's; compressed ten times
//   harder, precision fell to 0.88;
// - counting a band's rise over its neighbours' level too (a maximum filter) ignores a
//   ringing cymbal's or tom's wobble from one band into the next: without it precision
//   fell to 0.93 and the sampled kit had 4 false hits;
// - three hops back rather than one finds a ride stroke swelling out of the ride's own
//   wash (that recording's F 0.74 with one hop) and drops 4 of the sampled kit's
//   false hits;
// - a mean reaching 200 ms back keeps an open hi-hat's and a clap's ringing from
//   passing as hits: with 100 ms the sampled kit had 10 false hits;
// - 1.5 over it at DETECCION 55: 1.3 and 1.7 gave the same F within 0.002; 1.0 let 4
//   false hits through on the sampled kit, 2.5 missed 2 programmed hits;
// - twelve bands an octave: 6 missed 2 programmed hits, 24 one of the sampled kit;
// - a 23 ms window every 5.8 ms, as ESPECTRAL reads: half the window missed 3
//   programmed hits, half the hop took 8 false hits on the sampled kit;
// - a hit keeps its own time: placed on the band detector's steepest frame, as
//   ESPECTRAL does, it lost 1 % of the hits to the 30 ms window.
struct Deleter {
    void operator()(fvec_t* v) const { del_fvec(v); }
    void operator()(cvec_t* v) const { del_cvec(v); }
    void operator()(aubio_fft_t* v) const { del_aubio_fft(v); }
};
template <typename T>
using Owned = std::unique_ptr<T, Deleter>;

// The bands a spectrum of `window` values at `rate` is summed into: `perOctave` a
// octave from 30 Hz to 17 kHz, each at least one bin wide (the low octaves, narrower
// than a bin, become fewer bands). Returns each band's first bin, and the end last.
std::vector<uint32_t> bandEdges(uint32_t window, uint32_t rate, uint32_t perOctave) {
    const uint32_t bins = window / 2 + 1;
    const double binHz = double(rate) / window;
    std::vector<uint32_t> edges;
    uint32_t lowest = std::max(1u, uint32_t(std::lround(30.0 / binHz)));
    edges.push_back(lowest);
    for (double hz = 30.0;; hz *= std::exp2(1.0 / perOctave)) {
        const double next = hz * std::exp2(1.0 / perOctave);
        uint32_t bin = uint32_t(std::lround(next / binHz));
        if (next > 17000.0 || bin >= bins) break;
        if (bin > edges.back()) edges.push_back(bin);
    }
    if (edges.back() + 1 < bins) edges.push_back(std::min(bins, uint32_t(std::lround(17000.0 / binHz))));
    return edges;
}

}  // namespace

RecordingTuning recordingTuning(float sensitivity) {
    RecordingTuning t;
    // As ESPECTRAL's threshold: every 25 points of DETECCION halve or double the
    // margin, so that 55 gives the measured 1.5, 100 gives 0.43 and 0 gives 4.6.
    t.delta *= std::exp2((55.0 - double(sensitivity)) / 25.0);
    return t;
}

std::vector<Hit> detectRecordingHits(const Audio& audio, float sensitivity) {
    return detectRecordingHits(audio, recordingTuning(sensitivity));
}

namespace {

// What every DETECCION shares: the onset value of each spectrum, and the band analysis
// that gives a hit its strength and band.
struct RecordingOnsets {
    OnsetFrames bands;
    std::vector<double> onset;
    uint32_t step = 1, hop = 0, window = 0, analysedRate = 0;
};

RecordingOnsets analyseRecording(const Audio& audio, const RecordingTuning& tuning) {
    const uint32_t rate = audio.sampleRate;
    const size_t frames = audio.frames();
    checkHitLength(rate, frames);
    RecordingOnsets r;
    r.bands = analyseOnsets(audio);
    largestOnset(r.bands);

    // The channels' sum brought to full scale, at 88.2 and 96 kHz every two frames
    // averaged into one, as the spectral detector reads a loop.
    const uint32_t step = rate >= 88200 ? 2 : 1;
    const uint32_t analysedRate = rate / step;
    const uint32_t hop = nearestPowerOfTwo(tuning.hopSeconds * analysedRate);
    const uint32_t window = hop * tuning.windowHops;
    const float* values = audio.samples.data();
    float peak = 0.0f;
    for (size_t i = 0; i < 2 * frames; ++i)
        if (std::isfinite(values[i])) peak = std::max(peak, std::fabs(values[i]));
    const float scale = (peak > 0.0f ? 0.5f / peak : 0.5f) / float(step);
    const float side = rightChannelSign(audio);
    const size_t analysed = frames / step;
    // Window's worth of silence before, so that the first spectrum ends at the first
    // value, and after, so that the last hits are seen whole.
    std::vector<float> mono(window + analysed + window, 0.0f);
    for (size_t a = 0; a < analysed; ++a) {
        float v = 0.0f;
        for (size_t f = a * step; f < (a + 1) * step; ++f) {
            const float l = values[2 * f], r = values[2 * f + 1];
            v += (std::isfinite(l) ? l : 0.0f) + side * (std::isfinite(r) ? r : 0.0f);
        }
        mono[window + a] = v * scale;
    }
    // A loop cut while it rings ends in a step to silence, whose click every band
    // would take for a rise: the last quarter window fades out instead.
    const size_t fade = std::min<size_t>(analysed, window / 4);
    for (size_t i = 0; i < fade; ++i)
        mono[window + analysed - 1 - i] *= float(0.5 - 0.5 * std::cos(3.14159265358979 * double(i) / double(fade)));

    Owned<aubio_fft_t> fft(new_aubio_fft(window));
    Owned<fvec_t> shape(new_aubio_window(const_cast<char*>("hanningz"), window));
    Owned<fvec_t> frame(new_fvec(window)), compact(new_fvec(window));
    Owned<cvec_t> spectrum(new_cvec(window));
    if (!fft || !shape || !frame || !compact || !spectrum) throw std::runtime_error(kNoHitsText);
    const std::vector<uint32_t> edges = bandEdges(window, analysedRate, tuning.bandsPerOctave);
    const size_t nb = edges.size() - 1;

    // Spectrum n ends at mono[window + n * hop + hop]: its onset value tells what rose in
    // the hop just before that end.
    const size_t count = (analysed + window) / hop;
    std::vector<float> level(count * nb);
    for (size_t n = 0; n < count; ++n) {
        const float* in = &mono[n * hop + hop];
        for (uint32_t i = 0; i < window; ++i) frame->data[i] = in[i] * shape->data[i];
        // Magnitudes only: aubio_fft_do would take an arc tangent per bin for the
        // phase, which nothing here reads.
        aubio_fft_do_complex(fft.get(), frame.get(), compact.get());
        aubio_fft_get_norm(compact.get(), spectrum.get());
        float* out = &level[n * nb];
        for (size_t b = 0; b < nb; ++b) {
            double sum = 0.0;
            for (uint32_t k = edges[b]; k < edges[b + 1]; ++k) sum += spectrum->norm[k];
            out[b] = float(std::log10(1.0 + tuning.compression * sum));
        }
    }
    std::vector<double>& onset = r.onset;
    onset.assign(count, 0.0);
    std::vector<float> ceiling(nb);
    for (size_t n = tuning.lag; n < count; ++n) {
        const float* before = &level[(n - tuning.lag) * nb];
        for (size_t b = 0; b < nb; ++b) {
            float m = before[b];
            for (size_t c = b > tuning.spread ? b - tuning.spread : 0; c <= std::min(nb - 1, b + tuning.spread); ++c)
                m = std::max(m, before[c]);
            ceiling[b] = m;
        }
        const float* now = &level[n * nb];
        double rise = 0.0;
        for (size_t b = 0; b < nb; ++b) rise += std::max(0.0f, now[b] - ceiling[b]);
        onset[n] = rise;
    }

    r.step = step;
    r.hop = hop;
    r.window = window;
    r.analysedRate = analysedRate;
    return r;
}

// The hits of the analysed onsets that pass `tuning`'s peak picking.
std::vector<Hit> pickRecordingHits(const RecordingOnsets& r, uint32_t rate, size_t frames, const RecordingTuning& tuning) {
    const std::vector<double>& onset = r.onset;
    const OnsetFrames& bands = r.bands;
    const size_t count = onset.size();
    const uint32_t step = r.step, hop = r.hop, window = r.window, analysedRate = r.analysedRate;
    const double hopSeconds = double(hop) / analysedRate;
    const size_t maxBefore = size_t(std::lround(tuning.maxBefore / hopSeconds));
    const size_t maxAfter = size_t(std::lround(tuning.maxAfter / hopSeconds));
    const size_t meanBefore = size_t(std::lround(tuning.meanBefore / hopSeconds));
    const size_t meanAfter = size_t(std::lround(tuning.meanAfter / hopSeconds));
    const size_t gap = size_t(std::lround(tuning.minimumGap * rate));
    std::vector<size_t> starts;
    for (size_t n = 0; n < count; ++n) {
        const double v = onset[n];
        if (v <= 0.0) continue;
        bool largest = true;
        for (size_t k = n > maxBefore ? n - maxBefore : 0; k < std::min(count, n + maxAfter + 1) && largest; ++k)
            largest = onset[k] < v || (onset[k] == v && k >= n);
        if (!largest) continue;
        double sum = 0.0;
        const size_t from = n > meanBefore ? n - meanBefore : 0, to = std::min(count, n + meanAfter + 1);
        for (size_t k = from; k < to; ++k) sum += onset[k];
        if (v < sum / double(to - from) + tuning.delta) continue;
        // What rose lies near the middle of spectrum n, where its window weighs most,
        // and a little later still, the rise being measured over `lag` hops: from
        // the window's middle plus a quarter of them the hits of the sequenced loops
        // lie 2.4 ms from the true ones on average (5.8 ms from the middle alone,
        // 3.3 ms with half of them).
        const size_t end = n * hop + hop;
        const size_t late = window / 2 + (tuning.lag * hop) / 4;
        const size_t start = (end > late ? end - late : 0) * step;
        if (start >= frames) continue;
        if (!starts.empty() && start < starts.back() + gap) continue;
        starts.push_back(start);
    }
    // Each hit keeps its time and takes its strength and band from the band
    // analysis' frame with the largest onset value within 10 ms of it.
    if (starts.empty()) throw std::runtime_error(kNoHitsText);
    if (starts.size() > kMaxHits) throw std::runtime_error(kTooManyHitsText);
    const size_t bandHop = hitHop(rate);
    std::vector<Hit> hits;
    std::vector<double> raw;
    for (size_t start : starts) {
        const size_t k0 = std::min(start / bandHop, bands.size() - 1);
        size_t best = k0;
        for (size_t k = k0 > 2 ? k0 - 2 : 0; k < std::min(k0 + 3, bands.size()); ++k)
            if (bands[k].onset > bands[best].onset) best = k;
        const OnsetFrame& f = bands[best];
        Hit hit;
        hit.time = double(start) / rate;
        hit.band = f.rise[2] > f.rise[0] && f.rise[2] > f.rise[1] ? 2 : f.rise[1] > f.rise[0] ? 1 : 0;
        hits.push_back(hit);
        raw.push_back(f.onset);
    }
        const double largest = *std::max_element(raw.begin(), raw.end());
    for (size_t i = 0; i < hits.size(); ++i)
        hits[i].strength = largest > 0.0 ? float(std::max(std::min(raw[i] / largest, 1.0), 0.01)) : 1.0f;
    return hits;
}

}  // namespace

std::vector<Hit> detectRecordingHits(const Audio& audio, const RecordingTuning& tuning) {
    return pickRecordingHits(analyseRecording(audio, tuning), audio.sampleRate, audio.frames(), tuning);
}

std::vector<RecordingHitsAt> detectRecordingHits(const Audio& audio, const std::vector<float>& sensitivities) {
    const RecordingOnsets r = analyseRecording(audio, recordingTuning(55.0f));
    std::vector<RecordingHitsAt> found(sensitivities.size());
    for (size_t i = 0; i < sensitivities.size(); ++i) {
        try {
            found[i].hits = pickRecordingHits(r, audio.sampleRate, audio.frames(), recordingTuning(sensitivities[i]));
            found[i].found = true;
        } catch (const std::runtime_error&) {
            // No hit passes at this DETECCION, or too many do: refused as detectRecordingHits refuses.
        }
    }
    return found;
}

}  // namespace ensemble
