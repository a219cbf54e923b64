// The searches of the generator: the target each group of notes moves toward, and
// the next drum hit after a note's start. Both answer as scanning every candidate
// would, in far fewer steps.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "ensemble/proposals/beat_index.hpp"

namespace ensemble {

// A position in the loop that notes are pulled toward, with the strength of its hit.
struct Target {
    double beat;
    float strength;
};

// Targets in order of beat, for the search of each group's target.
struct SortedTargets {
    std::vector<uint32_t> order;  // target indices by beat
    BeatIndex beats;
    double maxStrength = 0.0;     // never below 0
};

SortedTargets sortTargets(const std::vector<Target>& targets, double loop);

// Where a group goes, and the strength of the hit that drew it there.
struct Choice {
    double position;
    float strength;
};

// The winning target of the group starting at `start`, which moves at most `reach`
// beats: the candidate of strictly lowest cost over the cycle of the loop holding
// the start and the cycles either side and, within a cycle, the targets in list
// order. With `explore`, each candidate's cost grows by a hash of its position and
// `groupKey`. Each cycle is searched outward from the start, in order of beat, until
// no farther candidate could beat or tie the best one: a candidate's cost is never
// below its distance minus the largest strength bonus, since the exploration term is
// never negative. Ties go to the earlier candidate in list order, exactly as scanning
// the whole list would decide.
bool findTarget(const std::vector<Target>& targets, const SortedTargets& sorted, double loop,
                double reach, bool explore, double start, uint32_t groupKey, Choice* choice);

// The first grid position, over the cycles around `start`, later than start + 0.08.
// Inline: it runs once for every note of a gated proposal.
inline bool nextDrumHit(const BeatIndex& grid, double loop, double start, double* next) {
    const double homeCycle = std::floor(start / loop);
    const double threshold = start + 0.08;
    bool found = false;
    for (int step = -1; step <= 1; ++step) {
        const double shift = (homeCycle + double(step)) * loop;
        if (!(grid.highest() + shift > threshold)) continue;  // nothing of this cycle is later
        const size_t i =
            grid.partition(threshold - shift, [&](size_t j) { return !(grid[j] + shift > threshold); });
        if (i == grid.size()) continue;
        const double hit = grid[i] + shift;
        if (!found || hit < *next) *next = hit;
        found = true;
    }
    return found;
}

}  // namespace ensemble
