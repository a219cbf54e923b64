#include "ensemble/drums/hit_edits.hpp"

#include <algorithm>
#include <cmath>

#include "ensemble/drums/hit_detection.hpp"

namespace ensemble {

namespace {

// An addition this close to a kept hit would sound and pull as the same hit.
constexpr double kSameHit = 0.001;
// Analysis frames run before the one an addition falls in: the band levels start from
// silence, and a frame's rise is only that of the sound once they have caught up.
constexpr size_t kSettleFrames = 20;

// Which of `detected` each removal takes away.
std::vector<bool> removedFlags(const std::vector<Hit>& detected, const HitEdits& edits) {
    std::vector<bool> removed(detected.size(), false);
    for (const HitEdit& edit : edits) {
        if (edit.add || detected.empty()) continue;
        const auto after = std::lower_bound(detected.begin(), detected.end(), edit.time,
                                            [](const Hit& h, double t) { return h.time < t; });
        size_t best = detected.size();
        double bestDistance = kHitEditReach;
        for (auto it : {after, after == detected.begin() ? after : after - 1}) {
            if (it == detected.end()) continue;
            const double distance = std::fabs(it->time - edit.time);
            if (distance <= bestDistance) {
                best = static_cast<size_t>(it - detected.begin());
                bestDistance = distance;
            }
        }
        if (best < detected.size()) removed[best] = true;
    }
    return removed;
}

float nearestStrength(const std::vector<Hit>& detected, double time) {
    // Nothing detected to take it from: a full hit, as the loudest detected one is.
    if (detected.empty()) return 1.0f;
    const Hit* best = &detected.front();
    for (const Hit& hit : detected)
        if (std::fabs(hit.time - time) < std::fabs(best->time - time)) best = &hit;
    return best->strength;
}

// The band of the analysis frame `time` falls in, by the band detector's own rule,
// analysed from a little before it rather than from the start of the loop.
int32_t bandAt(const Audio& audio, double time) {
    if (audio.sampleRate == 0) return 0;
    const size_t hop = hitHop(audio.sampleRate);
    const size_t frame = static_cast<size_t>(time * double(audio.sampleRate)) / hop;
    if ((frame + 1) * hop > audio.frames()) return 0;
    const size_t first = frame > kSettleFrames ? frame - kSettleFrames : 0;
    const size_t count = (frame + 1 - first) * hop;
    OnsetAnalyser analyser(audio.sampleRate, count);
    analyser.add(audio.samples.data() + 2 * first * hop, count);
    const OnsetFrames frames = analyser.take();
    if (frames.empty()) return 0;
    return bandOfFrame(frames.back());
}

}  // namespace

std::vector<Hit> applyHitEdits(const std::vector<Hit>& detected, const HitEdits& edits, const Audio& audio) {
    if (edits.empty()) return detected;
    const std::vector<bool> removed = removedFlags(detected, edits);
    std::vector<Hit> hits;
    hits.reserve(detected.size() + edits.size());
    for (size_t i = 0; i < detected.size(); ++i)
        if (!removed[i]) hits.push_back(detected[i]);
    const size_t keptDetected = hits.size();
    for (const HitEdit& edit : edits) {
        if (!edit.add) continue;
        const bool taken = std::any_of(hits.begin(), hits.end(),
                                       [&](const Hit& h) { return std::fabs(h.time - edit.time) < kSameHit; });
        if (taken) continue;
        hits.push_back(Hit{edit.time, nearestStrength(detected, edit.time), bandAt(audio, edit.time)});
    }
    std::stable_sort(hits.begin() + static_cast<std::ptrdiff_t>(keptDetected), hits.end(),
                     [](const Hit& a, const Hit& b) { return a.time < b.time; });
    std::inplace_merge(hits.begin(), hits.begin() + static_cast<std::ptrdiff_t>(keptDetected), hits.end(),
                       [](const Hit& a, const Hit& b) { return a.time < b.time; });
    return hits;
}

std::vector<Hit> removedHits(const std::vector<Hit>& detected, const HitEdits& edits) {
    std::vector<Hit> hits;
    if (edits.empty()) return hits;
    const std::vector<bool> removed = removedFlags(detected, edits);
    for (size_t i = 0; i < detected.size(); ++i)
        if (removed[i]) hits.push_back(detected[i]);
    return hits;
}

DrumLoop withHitEdits(const DrumLoop& drums, const HitEdits& edits) {
    if (edits.empty() || drums.audio == nullptr) return drums;
    DrumLoop edited = drums;
    edited.hits = applyHitEdits(drums.hits, edits, *drums.audio);
    return edited;
}

}  // namespace ensemble
