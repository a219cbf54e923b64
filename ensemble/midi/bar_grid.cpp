/*
 * Cuts the song into segments of equally long bars, built once by the constructor and only read
 * after that. A lookup finds its segment by binary search, on start positions for a tick and on
 * first bar numbers for a bar, and then does the arithmetic inside that segment.
 */
#include "ensemble/midi/bar_grid.hpp"

#include <algorithm>

namespace ensemble {

BarGrid::BarGrid(const std::vector<SongMetre>& metres, uint32_t division) {
    // For 6/8 at division 480 this gives 6 * 4 * 480 * 32 / 8 = 46080, or 1440 ticks.
    const auto lengthOf = [division](const SongMetre& m) {
        return uint64_t(m.numerator) * 4 * division * kFine / uint64_t(m.denominator);
    };
    const SongMetre common{0, 4, 4};
    // Starting at 0, this segment holds every tick up to the first signature, so back() and the
    // minus one in segmentOfFine() stay valid.
    segments_.push_back({0, lengthOf(common), 1, common});
    for (const SongMetre& m : metres) {
        const uint64_t fine = m.tick * kFine;
        Segment& last = segments_.back();
        if (fine == last.fineStart) {
            last.fineLength = lengthOf(m);
            last.metre = m;
            continue;
        }
        // The bars of the last segment up to this signature; a bar it cuts short counts whole.
        const uint64_t span = fine - last.fineStart;
        // With 4/4 at division 480, a signature at tick 2400 comes 1.25 bars in: rounded up to 2,
        // the new segment begins at bar 3.
        const int64_t bars = int64_t((span + last.fineLength - 1) / last.fineLength);
        segments_.push_back({fine, lengthOf(m), last.firstBar + bars, m});
    }
}

size_t BarGrid::segmentOfFine(uint64_t fine) const {
    const auto after = std::upper_bound(segments_.begin(), segments_.end(), fine,
                                        [](uint64_t f, const Segment& s) { return f < s.fineStart; });
    return size_t(after - segments_.begin()) - 1;
}

int64_t BarGrid::barAt(uint64_t tick) const {
    Cursor cursor;
    return barAt(tick, cursor);
}

const BarGrid::Segment& BarGrid::segmentOfBar(int64_t bar) const {
    const auto after = std::upper_bound(segments_.begin(), segments_.end(), bar,
                                        [](int64_t b, const Segment& s) { return b < s.firstBar; });
    return after == segments_.begin() ? segments_.front() : *(after - 1);
}

uint64_t BarGrid::fineStartOf(int64_t bar) const {
    const Segment& s = segmentOfBar(bar);
    return s.fineStart + uint64_t(bar - s.firstBar) * s.fineLength;
}

const SongMetre& BarGrid::metreOf(int64_t bar) const { return segmentOfBar(bar).metre; }

}  // namespace ensemble
