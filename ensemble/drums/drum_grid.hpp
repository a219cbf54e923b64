// The drum loop measured in beats of the melody, and its hits placed on that cycle.
#pragma once

#include <cstdint>
#include <vector>

#include "ensemble/records.hpp"

namespace ensemble {

// One drum hit placed in the loop.
struct GridHit {
    double beat = 0.0;      // from the start of the loop, 0 <= beat < loop length
    float strength = 0.0f;  // copied from the hit
    int32_t band = 0;       // copied from the hit

    friend bool operator==(const GridHit& a, const GridHit& b) {
        return a.beat == b.beat && a.strength == b.strength && a.band == b.band;
    }
};

// Length of the loop in beats. `bars` is the truncated `bars` parameter (0 automatic,
// 1..4 meaning 4, 8, 16 or 32 beats), `tempo` the working tempo in BPM. The user's
// tempo is taken to be the loop's own: the file is never measured for it.
double loopLength(const DrumLoop& drums, int bars, double tempo);

// The hits inside the loop, moved by `offset` beats with wrap-around, in increasing
// beat. Hits at or beyond the loop length in the file are left out. May be empty.
std::vector<GridHit> drumGrid(const DrumLoop& drums, int bars, double tempo, double offset);

}  // namespace ensemble
