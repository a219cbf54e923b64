/*
 * Decides where a group of notes moves by weighing distance against hit strength, over repeated
 * copies of a loop. Targets are sorted by beat once; each search then starts at the group's
 * position in that order and walks outward both ways. The sorted view holds indices into the
 * target list, so the search needs the same unchanged list and the same loop length that the sort
 * was given.
 */
#include "ensemble/proposals/target_search.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <numeric>

#include "ensemble/proposals/position_hash.hpp"

namespace ensemble {

using hashing::hashPosition;

SortedTargets sortTargets(const std::vector<Target>& targets, double loop) {
    std::vector<uint32_t> order(targets.size());
    std::iota(order.begin(), order.end(), uint32_t(0));
    std::stable_sort(order.begin(), order.end(),
                     [&](uint32_t a, uint32_t b) { return targets[a].beat < targets[b].beat; });
    std::vector<double> beats;
    beats.reserve(order.size());
    double maxStrength = 0.0;
    for (uint32_t i : order) {
        beats.push_back(targets[i].beat);
        if (double(targets[i].strength) > maxStrength) maxStrength = targets[i].strength;
    }
    return SortedTargets{std::move(order), BeatIndex(std::move(beats), loop), maxStrength};
}

bool findTarget(const std::vector<Target>& targets, const SortedTargets& sorted, double loop,
                double reach, bool explore, double start, uint32_t groupKey, Choice* choice) {
    const double homeCycle = std::floor(start / loop);
    const double limit = reach + 0.00000001;
    const double bonus = 0.12 * reach * sorted.maxStrength;
    const size_t count = targets.size();
    const BeatIndex& beats = sorted.beats;
    double best = std::numeric_limits<double>::infinity();
    size_t bestRank = std::numeric_limits<size_t>::max();
    double bestPosition = 0.0;
    const auto consider = [&](uint32_t index, double candidate, size_t rankBase) {
        double exploration = 0.0;
        if (explore) {
            const double chance = double(hashPosition(candidate, groupKey) & 0xFFFFu) / 65535.0;
            exploration = 0.08 * reach * chance;
        }
        // With reach 0.5 and no exploration, a target 0.10 beats away with strength 1 costs 0.10 -
        // 0.06 = 0.04 and wins over one 0.05 away with strength 0.
        const double cost =
            std::fabs(candidate - start) - 0.12 * reach * targets[index].strength + exploration;
        // Ranks order candidates by cycle, then by place in the unsorted list: with 5 targets,
        // index 3 in the middle cycle ranks 5 + 3 = 8, and 8 % 5 gives back index 3 when the
        // strength is looked up.
        const size_t rank = rankBase + index;
        if (cost < best || (cost == best && rank < bestRank)) {
            best = cost;
            bestRank = rank;
            bestPosition = candidate;
        }
    };
    for (int step = 0; step < 3; ++step) {
        // A group just past a loop boundary can be drawn back over it: with loop 4 and start 4.1,
        // beat 3.9 lies at 7.9 in the home cycle but at 3.9 in the one before.
        const double cycle = homeCycle + double(step - 1);
        const double shift = cycle * loop;
        // Candidates of this cycle lie between these two; skip it when both are out of reach.
        if (std::fabs(beats.lowest() + shift - start) > limit && beats.lowest() + shift > start) continue;
        if (std::fabs(beats.highest() + shift - start) > limit && beats.highest() + shift < start) continue;
        const size_t rankBase = size_t(step) * count;
        // The first target whose candidate does not lie before the group's start.
        const size_t pos =
            beats.partition(start - shift, [&](size_t i) { return beats[i] + shift < start; });
        for (size_t i = pos; i < count; ++i) {
            const double candidate = beats[i] + shift;
            const double distance = std::fabs(candidate - start);
            // The 1e-9 slack keeps the walk going through nearly equal costs, so that rounding
            // cannot hide a tie that the rank should settle.
            if (distance > limit || distance - bonus > best + 1e-9) break;
            if (candidate < 0.0) continue;
            consider(sorted.order[i], candidate, rankBase);
        }
        for (size_t i = pos; i-- > 0;) {
            const double candidate = beats[i] + shift;
            if (candidate < 0.0) break;  // and so is every earlier one
            const double distance = std::fabs(candidate - start);
            if (distance > limit || distance - bonus > best + 1e-9) break;
            consider(sorted.order[i], candidate, rankBase);
        }
    }
    if (bestRank == std::numeric_limits<size_t>::max()) return false;
    choice->position = bestPosition;
    choice->strength = targets[bestRank % count].strength;
    return true;
}

}  // namespace ensemble
