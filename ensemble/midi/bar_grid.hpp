// The bars of a song, counted exactly in its ticks: each time signature sets the length of
// the bars that follow it (4/4 until the first), and a signature met inside a bar starts a new
// bar there, as a pickup bar does. Of several signatures on one tick the last one read counts.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "ensemble/midi/midi_reader.hpp"

namespace ensemble {

class BarGrid {
public:
    // A bar's length in ticks is numerator × 4 × division / denominator, which is whole in
    // 32nds of a tick for every denominator a file can give (1 to 32).
    static constexpr uint64_t kFine = 32;

    // `metres` sorted by tick, as a Song holds them.
    BarGrid(const std::vector<SongMetre>& metres, uint32_t division);

    // The bar, counted from 1, that holds `tick`. Bounded by the song's metres, not by the tick.
    int64_t barAt(uint64_t tick) const;

    // barAt for many ticks in turn, most of them in or near the bar of the one before: the
    // cursor remembers that bar, so that a tick inside it needs no division.
    struct Cursor {
        uint64_t fineStart = 1, fineEnd = 0;  // the bar last found, [start, end); none at first
        int64_t bar = 0;
        size_t segment = 0;
    };
    int64_t barAt(uint64_t tick, Cursor& cursor) const {
        const uint64_t fine = tick * kFine;
        if (fine >= cursor.fineStart && fine < cursor.fineEnd) return cursor.bar;
        size_t& k = cursor.segment;
        if (k >= segments_.size() || fine < segments_[k].fineStart ||
            (k + 1 < segments_.size() && fine >= segments_[k + 1].fineStart))
            k = segmentOfFine(fine);
        const Segment& s = segments_[k];
        const uint64_t index = (fine - s.fineStart) / s.fineLength;
        cursor.bar = s.firstBar + int64_t(index);
        cursor.fineStart = s.fineStart + index * s.fineLength;
        // A signature inside a bar ends it early.
        cursor.fineEnd = cursor.fineStart + s.fineLength;
        if (k + 1 < segments_.size()) cursor.fineEnd = std::min(cursor.fineEnd, segments_[k + 1].fineStart);
        return cursor.bar;
    }

    // Where bar `bar` (from 1) starts, in 32nds of a tick. Any bar number is taken; the
    // caller keeps it within the song, where the result cannot overflow.
    uint64_t fineStartOf(int64_t bar) const;

    // The signature of bar `bar` (from 1).
    const SongMetre& metreOf(int64_t bar) const;

private:
    struct Segment {
        uint64_t fineStart;   // in 32nds of a tick
        uint64_t fineLength;  // of one bar
        int64_t firstBar;
        SongMetre metre;
    };
    const Segment& segmentOfBar(int64_t bar) const;
    size_t segmentOfFine(uint64_t fine) const;

    std::vector<Segment> segments_;  // by start; the last one runs on for ever
};

}  // namespace ensemble
