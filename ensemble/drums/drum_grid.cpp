#include "ensemble/drums/drum_grid.hpp"

#include <algorithm>
#include <cmath>

namespace ensemble {

double loopLength(const DrumLoop& drums, int bars, double tempo) {
    if (!drums.audio) return 4.0;
    if (bars >= 1) return 4.0 * std::ldexp(1.0, std::min(bars, 4) - 1);
    // A reader never hands over audio without a rate; without one the file has no
    // measurable length, so the smallest loop is the only sensible answer.
    if (drums.audio->sampleRate == 0) return 4.0;
    const double beats =
        double(drums.audio->frames()) / double(drums.audio->sampleRate) * tempo / 60.0;
    return std::max(4.0, std::round(beats / 4.0) * 4.0);  // halves away from zero
}

std::vector<GridHit> drumGrid(const DrumLoop& drums, int bars, double tempo, double offset) {
    std::vector<GridHit> grid;
    // Hits without the audio they came from belong to no loop.
    if (!drums.audio) return grid;
    const double length = loopLength(drums, bars, tempo);
    grid.reserve(drums.hits.size());
    for (const Hit& hit : drums.hits) {
        const double b = hit.time * tempo / 60.0;
        // Only the first `length` beats of the file form the loop; the offset comes after.
        if (b >= length) continue;
        double p = std::fmod(b + offset, length);
        if (p < 0.0) p += length;
        grid.push_back(GridHit{p, hit.strength, hit.band});
    }
    std::stable_sort(grid.begin(), grid.end(),
                     [](const GridHit& a, const GridHit& b) { return a.beat < b.beat; });
    return grid;
}

}  // namespace ensemble
