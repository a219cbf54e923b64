// Sorted beat positions that answer "where does this position fall" in a few steps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace ensemble {

// Positions sorted in increasing order, with a table of buckets over the loop for a
// first guess of where a position falls. Every answer is settled with the caller's
// own exact comparison, so it is the one a binary search would give; the buckets
// only make the search short.
class BeatIndex {
public:
    BeatIndex() = default;
    BeatIndex(std::vector<double> beats, double loop) : beats_(std::move(beats)) {
        const size_t count = beats_.size();
        scale_ = loop > 0.0 ? double(count) / loop : 0.0;
        bucketStart_.resize(count + 1);
        size_t i = 0;
        for (size_t b = 0; b <= count; ++b) {
            const double from = double(b) / scale_;
            while (i < count && beats_[i] < from) ++i;
            bucketStart_[b] = uint32_t(i);
        }
        if (count > 0) {
            lowest_ = beats_.front();
            highest_ = beats_.back();
        }
    }

    size_t size() const { return beats_.size(); }
    double operator[](size_t i) const { return beats_[i]; }
    double lowest() const { return lowest_; }
    double highest() const { return highest_; }

    // The first index at which `before` (true up to some index, false from there on)
    // is false, starting from the bucket of `guess`.
    template <class Before>
    size_t partition(double guess, Before before) const {
        const size_t count = beats_.size();
        const double b = guess * scale_;
        size_t i = b >= 0.0 ? (b < double(count) ? bucketStart_[size_t(b)] : count) : 0;
        int steps = 0;
        if (i < count && before(i)) {
            while (i < count && before(i))
                if (++i, ++steps > 8) return search(i, count, before);
        } else {
            while (i > 0 && !before(i - 1))
                if (--i, ++steps > 8) return search(0, i, before);
        }
        return i;
    }

private:
    template <class Before>
    static size_t search(size_t from, size_t to, Before before) {
        while (from < to) {
            const size_t mid = from + (to - from) / 2;
            if (before(mid))
                from = mid + 1;
            else
                to = mid;
        }
        return from;
    }

    std::vector<double> beats_;
    std::vector<uint32_t> bucketStart_;  // first index at or after each bucket's start
    double scale_ = 0.0;                 // buckets per beat
    double lowest_ = 0.0;
    double highest_ = 0.0;
};

}  // namespace ensemble
