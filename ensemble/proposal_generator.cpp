#include "ensemble/proposal_generator.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <stdexcept>
#include <vector>

#include "ensemble/drum_grid.hpp"

namespace ensemble {

const char* const kNoHitsInLoopMessage =
    "No hay golpes dentro del loop elegido. Revisa COMPASES y DESFASE.";

namespace {

constexpr double kTick = 1.0 / 960.0;

// Stateless 32-bit integer mix: every random-looking value comes from it, so that a
// generation depends on its inputs alone.
uint32_t mix(uint32_t x) {
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    x ^= x >> 16;
    return x;
}

// A position in ticks of 1/960 beat, halves away from zero, modulo 2^32.
uint32_t tickOf(double position) {
    return uint32_t(uint64_t(std::llround(position * 960.0)));
}

uint32_t hashPosition(double position, uint32_t key) {
    return mix((tickOf(position) * 0x9E3779B9u + 0x85EBCA6Bu) ^ key);
}

struct Target {
    double beat;
    float strength;
};

// Circular distance of two positions in a loop of `length` beats.
double circularDistance(double a, double b, double length) {
    const double d = std::fabs(a - b);
    return std::min(d, length - d);
}

// True when `a` lies more than 0.08 beat (circularly) from every grid hit. Only the
// hits near `a` or near its images one loop away can be that close, so only they
// are measured; every other hit is at least 0.1 beat away either way.
bool clearOfGrid(double a, const std::vector<GridHit>& grid, double length) {
    const auto before = [](const GridHit& g, double x) { return g.beat < x; };
    const auto check = [&](std::vector<GridHit>::const_iterator from,
                           std::vector<GridHit>::const_iterator to) {
        for (auto it = from; it < to; ++it)
            if (!(circularDistance(a, it->beat, length) > 0.08)) return false;
        return true;
    };
    const auto nearFrom = std::lower_bound(grid.begin(), grid.end(), a - 0.1, before);
    const auto nearTo = std::lower_bound(nearFrom, grid.end(), a + 0.1, before);
    if (!check(nearFrom, nearTo)) return false;
    // Hits near the far end of the loop, seen from a position near its start, and
    // the other way round.
    const auto lowTo = std::lower_bound(grid.begin(), grid.end(), a - length + 0.1, before);
    if (!check(grid.begin(), std::min(lowTo, nearFrom))) return false;
    const auto highFrom = std::lower_bound(grid.begin(), grid.end(), a + length - 0.1, before);
    return check(std::max(highFrom, nearTo), grid.end());
}

std::vector<Target> buildTargets(const std::vector<GridHit>& grid, float mode, double length) {
    std::vector<Target> targets;
    if (mode < 0.5f) {
        // Seguir: the grid as it is (filled below).
    } else if (mode < 1.5f) {
        // Responder: the middle of every gap wide enough to answer in.
        for (size_t i = 0; i < grid.size(); ++i) {
            const double next = i + 1 < grid.size() ? grid[i + 1].beat : grid[0].beat + length;
            const double gap = next - grid[i].beat;
            if (gap >= 0.2)
                targets.push_back(Target{std::fmod(grid[i].beat + gap / 2.0, length),
                                         0.4f + 0.6f * grid[i].strength});
        }
    } else {
        // Sincopar: a sixteenth before and after each hit, where no hit already sits.
        targets.reserve(grid.size() * 2);
        for (const GridHit& g : grid) {
            const double early = std::fmod(g.beat - 0.25 + length, length);
            const double late = std::fmod(g.beat + 0.25 + length, length);
            if (clearOfGrid(early, grid, length)) targets.push_back(Target{early, g.strength});
            if (clearOfGrid(late, grid, length)) targets.push_back(Target{late, g.strength});
        }
    }
    if (targets.empty())
        for (const GridHit& g : grid) targets.push_back(Target{g.beat, g.strength});
    return targets;
}

// The winning target of one group: the candidate of strictly lowest cost over the
// cycles k = t-1, t, t+1 and, within a cycle, the targets in list order. Targets are
// kept sorted by beat, so each cycle is searched outward from the group's start
// until no farther candidate could beat or tie the best one: a candidate's cost is
// never below its distance minus the largest strength bonus, since the exploration
// term is never negative. Ties go to the earlier candidate in list order, exactly as
// scanning the whole list would decide.
class TargetSearch {
public:
    TargetSearch(const std::vector<Target>& targets, double loop, double reach, bool explore)
        : targets_(targets), loop_(loop), reach_(reach), explore_(explore) {
        order_.resize(targets.size());
        std::iota(order_.begin(), order_.end(), uint32_t(0));
        std::stable_sort(order_.begin(), order_.end(), [&](uint32_t a, uint32_t b) {
            return targets[a].beat < targets[b].beat;
        });
        sortedBeats_.reserve(order_.size());
        for (uint32_t i : order_) {
            sortedBeats_.push_back(targets[i].beat);
            if (double(targets[i].strength) > maxStrength_) maxStrength_ = targets[i].strength;
        }
    }

    // The winner's position and strength; false when no candidate qualifies.
    bool find(double l, uint32_t groupKey, double* position, float* strength) const {
        const double t = std::floor(l / loop_);
        const double limit = reach_ + 0.00000001;
        const double bonus = 0.12 * reach_ * maxStrength_;
        const size_t count = targets_.size();
        best_ = std::numeric_limits<double>::infinity();
        bestRank_ = std::numeric_limits<size_t>::max();
        for (int step = 0; step < 3; ++step) {
            const double k = t + double(step - 1);
            const double shift = k * loop_;
            const size_t rankBase = size_t(step) * count;
            // First sorted target whose candidate does not lie before l.
            const size_t pos = size_t(
                std::partition_point(sortedBeats_.begin(), sortedBeats_.end(),
                                     [&](double beat) { return beat + shift < l; }) -
                sortedBeats_.begin());
            for (size_t i = pos; i < count; ++i) {
                const double F = sortedBeats_[i] + shift;
                const double distance = std::fabs(F - l);
                if (distance > limit || distance - bonus > best_ + 1e-9) break;
                if (F < 0.0) continue;
                consider(order_[i], F, l, groupKey, rankBase);
            }
            for (size_t i = pos; i-- > 0;) {
                const double F = sortedBeats_[i] + shift;
                if (F < 0.0) break;  // and so is every earlier one
                const double distance = std::fabs(F - l);
                if (distance > limit || distance - bonus > best_ + 1e-9) break;
                consider(order_[i], F, l, groupKey, rankBase);
            }
        }
        if (bestRank_ == std::numeric_limits<size_t>::max()) return false;
        *position = bestPosition_;
        *strength = targets_[bestRank_ % count].strength;
        return true;
    }

private:
    void consider(uint32_t index, double F, double l, uint32_t groupKey, size_t rankBase) const {
        double X = 0.0;
        if (explore_) {
            const double e = double(hashPosition(F, groupKey) & 0xFFFFu) / 65535.0;
            X = 0.08 * reach_ * e;
        }
        const double cost = std::fabs(F - l) - 0.12 * reach_ * targets_[index].strength + X;
        const size_t rank = rankBase + index;
        if (cost < best_ || (cost == best_ && rank < bestRank_)) {
            best_ = cost;
            bestRank_ = rank;
            bestPosition_ = F;
        }
    }

    const std::vector<Target>& targets_;
    double loop_;
    double reach_;
    bool explore_;
    std::vector<uint32_t> order_;     // target indices by beat
    std::vector<double> sortedBeats_; // their beats
    double maxStrength_ = 0.0;
    mutable double best_ = 0.0;
    mutable size_t bestRank_ = 0;
    mutable double bestPosition_ = 0.0;
};

// The first grid position, over the cycles around `start`, later than start + 0.08.
bool nextDrumHit(const std::vector<GridHit>& grid, double loop, double start, double* next) {
    const double q = std::floor(start / loop);
    const double threshold = start + 0.08;
    bool found = false;
    for (int step = -1; step <= 1; ++step) {
        const double shift = (q + double(step)) * loop;
        const auto it = std::partition_point(grid.begin(), grid.end(), [&](const GridHit& g) {
            return !(g.beat + shift > threshold);
        });
        if (it == grid.end()) continue;
        const double V = it->beat + shift;
        if (!found || V < *next) *next = V;
        found = true;
    }
    return found;
}

// A note that rings into a later note of the same pitch and channel is cut where
// that note starts. Notes are sorted by start; each note's later namesakes are
// found among the notes of its own key, which are in the same order.
void cutSamePitchOverlaps(std::vector<Note>& notes, const LockSet& locks) {
    struct Keyed {
        int32_t channel;
        int32_t pitch;
        uint32_t index;
    };
    const size_t count = notes.size();
    std::vector<Keyed> byKey(count);
    bool midiRange = true;
    for (const Note& n : notes)
        midiRange = midiRange && n.channel >= 0 && n.channel < 16 && n.pitch >= 0 && n.pitch < 128;
    if (midiRange) {
        // Counting sort on channel x 128 + pitch, which keeps each key's notes in order.
        std::vector<uint32_t> firstOfKey(16 * 128 + 1, 0);
        for (const Note& n : notes) ++firstOfKey[size_t(n.channel * 128 + n.pitch) + 1];
        for (size_t k = 1; k < firstOfKey.size(); ++k) firstOfKey[k] += firstOfKey[k - 1];
        for (size_t i = 0; i < count; ++i) {
            const Note& n = notes[i];
            byKey[firstOfKey[size_t(n.channel * 128 + n.pitch)]++] = Keyed{n.channel, n.pitch, uint32_t(i)};
        }
    } else {
        for (size_t i = 0; i < count; ++i) byKey[i] = Keyed{notes[i].channel, notes[i].pitch, uint32_t(i)};
        std::sort(byKey.begin(), byKey.end(), [](const Keyed& a, const Keyed& b) {
            if (a.channel != b.channel) return a.channel < b.channel;
            if (a.pitch != b.pitch) return a.pitch < b.pitch;
            return a.index < b.index;
        });
    }
    std::vector<uint32_t> place(count);   // position of each note in byKey
    std::vector<uint32_t> keyEnd(count);  // end of the run of its key in byKey
    for (size_t r = 0; r < count;) {
        size_t e = r + 1;
        while (e < count && byKey[e].channel == byKey[r].channel && byKey[e].pitch == byKey[r].pitch) ++e;
        for (size_t i = r; i < e; ++i) {
            place[byKey[i].index] = uint32_t(i);
            keyEnd[byKey[i].index] = uint32_t(e);
        }
        r = e;
    }
    const bool anyLocks = !locks.empty();
    for (size_t i = 0; i < count; ++i) {
        Note& note = notes[i];
        if (anyLocks && locks.count(note.id)) continue;
        const double start = note.start;
        const double end = note.start + note.length;
        const auto from = byKey.begin() + place[i] + 1;
        const auto to = byKey.begin() + keyEnd[i];
        const auto it = std::partition_point(from, to, [&](const Keyed& k) {
            return !(notes[k.index].start - start > kTick);
        });
        if (it == to) continue;
        // Notes in between start no later than this one, so none of them ends the look.
        const double next = notes[it->index].start;
        if (next >= end) continue;
        note.length = next - start;
    }
}

// Note indices by start, then id, then input place. Only the order of starts matters
// to the groups and their bounds; ordering chords by id too leaves the notes in
// their final order whenever the groups keep their shape. Most melodies arrive
// sorted already.
std::vector<uint32_t> orderByStart(const std::vector<Note>& notes) {
    struct Keyed {
        double start;
        uint32_t id;
        uint32_t index;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(notes.size());
    for (size_t i = 0; i < notes.size(); ++i) keyed.push_back(Keyed{notes[i].start, notes[i].id, uint32_t(i)});
    const auto before = [](const Keyed& a, const Keyed& b) {
        if (a.start != b.start) return a.start < b.start;
        if (a.id != b.id) return a.id < b.id;
        return a.index < b.index;
    };
    if (!std::is_sorted(keyed.begin(), keyed.end(), before))
        std::sort(keyed.begin(), keyed.end(), before);
    std::vector<uint32_t> order;
    order.reserve(notes.size());
    for (const Keyed& k : keyed) order.push_back(k.index);
    return order;
}

// The notes by start, then id, pairs equal in both in input order. `work` holds the
// notes in the order of their groups, `order` their input places; it is usually in
// that order already.
void sortByStartThenId(std::vector<Note>& work, const std::vector<uint32_t>& order) {
    struct Keyed {
        double start;
        uint32_t id;
        uint32_t index;  // place in the input
        uint32_t at;     // place in `work`
    };
    const auto before = [](const Keyed& a, const Keyed& b) {
        if (a.start != b.start) return a.start < b.start;
        if (a.id != b.id) return a.id < b.id;
        return a.index < b.index;
    };
    bool sorted = true;
    for (size_t i = 1; i < work.size() && sorted; ++i)
        sorted = before(Keyed{work[i - 1].start, work[i - 1].id, order[i - 1], 0},
                        Keyed{work[i].start, work[i].id, order[i], 0});
    if (sorted) return;
    std::vector<Keyed> keyed;
    keyed.reserve(work.size());
    for (size_t i = 0; i < work.size(); ++i)
        keyed.push_back(Keyed{work[i].start, work[i].id, order[i], uint32_t(i)});
    std::sort(keyed.begin(), keyed.end(), before);
    std::vector<Note> result;
    result.reserve(work.size());
    for (const Keyed& k : keyed) result.push_back(work[k.at]);
    work.swap(result);
}

}  // namespace

Phrase generateProposal(const Phrase& phrase, const Settings& settings, int number,
                        const DrumLoop& drums) {
    const double tempo = settings.values[kTempo];
    if (number < 1 || number > 3 || !drums.audio || drums.hits.empty()) {
        Phrase copy = phrase;
        copy.tempo = tempo;
        return copy;
    }

    const int bars = int(settings.values[kBars]);
    const double loop = loopLength(drums, bars, tempo);
    const int maxShift = std::min(std::max(int(settings.values[kMaxShift]), 0), 3);
    const double u = std::ldexp(1.0, maxShift) / 8.0;
    const double n = double(number - 1);
    const double f = 1.0 - double(settings.values[kPreserve]) / 100.0;
    const double Y = (0.45 + 0.275 * n) * double(settings.values[kStrength]) / 100.0 * f;
    const double A = 0.5 + 0.25 * n;
    const double G = 0.65 + 0.35 * (1.0 - Y);
    const uint32_t S = uint32_t(number * 7919 + int(settings.values[kSeed]));
    const double humanize = settings.values[kHumanize];
    const double lengthScale = settings.values[kLength];
    const float accent = settings.values[kAccent];
    const bool gate = switchOn(settings.values[kGate]);

    const std::vector<GridHit> grid = drumGrid(drums, bars, tempo, settings.values[kOffset]);
    if (grid.empty()) throw std::runtime_error(kNoHitsInLoopMessage);

    const std::vector<Target> targets = buildTargets(grid, settings.values[kMode], loop);
    const TargetSearch search(targets, loop, u, number == 3);

    // The notes are worked on in order of start, gathered once.
    const std::vector<Note>& in = phrase.notes;
    const size_t count = in.size();
    const std::vector<uint32_t> order = orderByStart(in);
    std::vector<Note> work;
    work.reserve(count);
    for (uint32_t i : order) work.push_back(in[i]);
    std::vector<uint8_t> locked(count, 0);
    if (!settings.locks.empty())
        for (size_t i = 0; i < count; ++i) locked[i] = settings.locks.count(work[i].id) ? 1 : 0;

    double previousStart = 0.0;  // the input start of the note before the group
    for (size_t first = 0; first < count;) {
        const double l = work[first].start;
        size_t last = first + 1;  // one past the group
        while (last < count && work[last].start - l < kTick) ++last;

        const uint32_t Gk = hashPosition(l, S);
        bool groupLocked = false;
        for (size_t i = first; i < last; ++i) groupLocked = groupLocked || locked[i];

        double C = l;
        float s = 0.5f;
        if (!search.find(l, Gk, &C, &s)) {
            C = l;
            s = 0.5f;
        }
        const float w = 65.0f + 50.0f * s;

        double D = 0.0;
        if (!groupLocked) {
            const double j = 2.0 * (double((Gk >> 8) & 0xFFFFu) / 65535.0) - 1.0;
            D = (C - l) * Y + j * humanize * 0.001 * tempo / 60.0 * f;
            D = std::min(std::max(D, -u), u);
        }

        // Groups move at most to just short of halfway toward their neighbours, so
        // they never pass each other.
        const double lo = first == 0 ? 0.0 : (previousStart + l) / 2.0 + kTick;
        const double hi =
            last == count ? kMaxPhraseBeats - kTick : (work[last].start + l) / 2.0 - kTick;
        previousStart = work[last - 1].start;

        if (f > 0.0) {
            for (size_t i = first; i < last; ++i) {
                if (locked[i]) continue;
                Note& note = work[i];
                const double start = std::max(std::min(note.start + D, hi), lo);
                double length = note.length + (note.length * lengthScale / 100.0 - note.length) * f;
                double next = 0.0;
                if (gate && nextDrumHit(grid, loop, start, &next))
                    length = std::min(length, std::max(next - start, 0.08) * G);
                // The accent product is formed in single precision, as the velocity
                // target and the parameter are.
                const float pull = (w - float(note.velocity)) * accent;
                double v = double(note.velocity) + double(pull) / 100.0 * f * A;
                v = std::min(v, 127.0);
                length = std::min(std::min(length, kMaxPhraseBeats - start), 16.0);
                note.start = start;
                note.length = length > kTick ? length : kTick;
                note.velocity = v > 1.0 ? int32_t(std::lround(v)) : 1;
            }
        }
        first = last;
    }

    Phrase out;
    out.tempo = tempo;
    out.numerator = phrase.numerator;
    out.denominator = phrase.denominator;
    out.notice = phrase.notice;
    sortByStartThenId(work, order);
    out.notes = std::move(work);
    if (f > 0.0) cutSamePitchOverlaps(out.notes, settings.locks);
    return out;
}

}  // namespace ensemble
