// Why GRABACION, and how DETECCION is chosen.
//
// On the 13 annotated drum recordings of MDB Drums and on the sequenced and programmed
// loops of tests/drum_corpus, GRABACION at its best DETECCION was never beaten by
// another detector at any DETECCION, so it is what is suggested; what remains is how
// soft a stroke to take for a hit, which differs from loop to loop (the best DETECCION
// of the 13 recordings runs from 0 to 70).
//
// A drummer plays on a pulse: the intervals between true strokes are whole numbers of
// it, give or take the drummer's timing, while the hits DETECCION set too high adds (a
// rebound, the ring of a cymbal) fall between. So the loop is analysed once and its
// onsets picked at nine DETECCION values, the pulse is taken as the median interval at the default 55, and
// each value scores its hits less 1.5 times the intervals that fall off the pulse by
// more than 30 ms. The suggestion is the middle one of the values that score within 3 %
// (of the default's hit count) of the best: where the count of kept hits has levelled
// off, not at its edge. Measured with bench/hit_corpus_report's rule (a hit counts
// within 30 ms), its F-measure lies within 0.02 of the best DETECCION's on each of the 13
// recordings. Its three numbers were chosen on those same recordings: their neighbours
// (a factor 1 to 2, a margin 2-5 %, a reach 20-40 ms) keep 11 to 13 of them.
#include "ensemble/drums/hit_suggestion.hpp"

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

#include "ensemble/drums/hit_detectors.hpp"
#include "ensemble/drums/recording_hits.hpp"

namespace ensemble {

const float kSuggestedSensitivities[9] = {15, 25, 35, 45, 55, 65, 75, 85, 95};

namespace {

constexpr size_t kDefaultIndex = 4;   // DETECCION 55 among the candidates
constexpr double kOffPulseWeight = 1.5;
constexpr double kPulseReach = 0.030;  // seconds
constexpr double kLevelMargin = 0.03;

// The median interval between consecutive hits; 0 with fewer than two.
double medianInterval(const std::vector<Hit>& hits) {
    if (hits.size() < 2) return 0.0;
    std::vector<double> gaps(hits.size() - 1);
    for (size_t i = 1; i < hits.size(); ++i) gaps[i - 1] = hits[i].time - hits[i - 1].time;
    std::sort(gaps.begin(), gaps.end());
    const size_t n = gaps.size();
    return n % 2 ? gaps[n / 2] : 0.5 * (gaps[n / 2 - 1] + gaps[n / 2]);
}

size_t offPulse(const std::vector<Hit>& hits, double pulse) {
    size_t off = 0;
    for (size_t i = 1; i < hits.size(); ++i) {
        const double gap = hits[i].time - hits[i - 1].time;
        const double pulses = std::round(gap / pulse);
        if (pulses < 1.0 || std::fabs(gap - pulses * pulse) > kPulseReach) ++off;
    }
    return off;
}

}  // namespace

double pulseShare(const std::vector<Hit>& hits, double pulse) {
    if (hits.size() < 2 || !(pulse > 0.0)) return 0.0;
    return 1.0 - double(offPulse(hits, pulse)) / double(hits.size() - 1);
}

HitSuggestion suggestHitSetting(const Audio& audio) {
    constexpr size_t kCount = sizeof kSuggestedSensitivities / sizeof kSuggestedSensitivities[0];
    std::vector<Hit> found[kCount];
    bool ok[kCount] = {};
    try {
        // One analysis of the loop, its onsets picked at each value.
        const std::vector<float> values(kSuggestedSensitivities, kSuggestedSensitivities + kCount);
        std::vector<RecordingHitsAt> at = detectRecordingHits(audio, values);
        for (size_t i = 0; i < kCount; ++i) {
            found[i] = std::move(at[i].hits);
            ok[i] = at[i].found;
        }
    } catch (const std::exception&) {
        // A loop refused whatever DETECCION (its length, silence): nothing to suggest.
        return HitSuggestion();
    }
    // The pulse from the default's hits, or from the nearest value that found two.
    size_t base = kCount;
    for (size_t step = 0; step < kCount && base == kCount; ++step)
        for (const size_t i : {kDefaultIndex + step, kDefaultIndex - step})
            if (i < kCount && ok[i] && found[i].size() >= 2) {
                base = i;
                break;
            }
    HitSuggestion none;
    if (base == kCount) {
        for (size_t i = 0; i < kCount; ++i)
            if (ok[i]) return HitSuggestion{int32_t(Detector::recording), kSuggestedSensitivities[i], 0.0};
        return none;
    }
    const double pulse = medianInterval(found[base]);
    double score[kCount];
    double top = -1e300;
    for (size_t i = 0; i < kCount; ++i) {
        score[i] = ok[i] ? (double(found[i].size()) - kOffPulseWeight * double(offPulse(found[i], pulse))) /
                               double(found[base].size())
                         : -1e300;
        top = std::max(top, score[i]);
    }
    size_t level[kCount], levelled = 0;
    for (size_t i = 0; i < kCount; ++i)
        if (ok[i] && score[i] >= top - kLevelMargin) level[levelled++] = i;
    const size_t chosen = level[levelled / 2];
    return HitSuggestion{int32_t(Detector::recording), kSuggestedSensitivities[chosen],
                         pulseShare(found[chosen], pulse)};
}

}  // namespace ensemble
