#include "ensemble/proposal_generator.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <stdexcept>
#include <unordered_map>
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

// Targets in order of beat, for the search of each group's target.
struct SortedTargets {
    std::vector<uint32_t> order;  // target indices by beat
    BeatIndex beats;
    double maxStrength = 0.0;     // never below 0
};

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

struct Choice {
    double position;
    float strength;
};

// The winning target of one group: the candidate of strictly lowest cost over the
// cycles k = t-1, t, t+1 and, within a cycle, the targets in list order. Each cycle
// is searched outward from the group's start, in order of beat, until no farther
// candidate could beat or tie the best one: a candidate's cost is never below its
// distance minus the largest strength bonus, since the exploration term is never
// negative. Ties go to the earlier candidate in list order, exactly as scanning the
// whole list would decide.
bool findTarget(const std::vector<Target>& targets, const SortedTargets& sorted, double loop,
                double u, bool explore, double l, uint32_t groupKey, Choice* choice) {
    const double t = std::floor(l / loop);
    const double limit = u + 0.00000001;
    const double bonus = 0.12 * u * sorted.maxStrength;
    const size_t count = targets.size();
    const BeatIndex& beats = sorted.beats;
    double best = std::numeric_limits<double>::infinity();
    size_t bestRank = std::numeric_limits<size_t>::max();
    double bestPosition = 0.0;
    const auto consider = [&](uint32_t index, double F, size_t rankBase) {
        double X = 0.0;
        if (explore) {
            const double e = double(hashPosition(F, groupKey) & 0xFFFFu) / 65535.0;
            X = 0.08 * u * e;
        }
        const double cost = std::fabs(F - l) - 0.12 * u * targets[index].strength + X;
        const size_t rank = rankBase + index;
        if (cost < best || (cost == best && rank < bestRank)) {
            best = cost;
            bestRank = rank;
            bestPosition = F;
        }
    };
    for (int step = 0; step < 3; ++step) {
        const double k = t + double(step - 1);
        const double shift = k * loop;
        // Candidates of this cycle lie between these two; skip it when both are out of reach.
        if (std::fabs(beats.lowest() + shift - l) > limit && beats.lowest() + shift > l) continue;
        if (std::fabs(beats.highest() + shift - l) > limit && beats.highest() + shift < l) continue;
        const size_t rankBase = size_t(step) * count;
        // The first target whose candidate does not lie before l.
        const size_t pos = beats.partition(l - shift, [&](size_t i) { return beats[i] + shift < l; });
        for (size_t i = pos; i < count; ++i) {
            const double F = beats[i] + shift;
            const double distance = std::fabs(F - l);
            if (distance > limit || distance - bonus > best + 1e-9) break;
            if (F < 0.0) continue;
            consider(sorted.order[i], F, rankBase);
        }
        for (size_t i = pos; i-- > 0;) {
            const double F = beats[i] + shift;
            if (F < 0.0) break;  // and so is every earlier one
            const double distance = std::fabs(F - l);
            if (distance > limit || distance - bonus > best + 1e-9) break;
            consider(sorted.order[i], F, rankBase);
        }
    }
    if (bestRank == std::numeric_limits<size_t>::max()) return false;
    choice->position = bestPosition;
    choice->strength = targets[bestRank % count].strength;
    return true;
}

// The first grid position, over the cycles around `start`, later than start + 0.08.
bool nextDrumHit(const BeatIndex& grid, double loop, double start, double* next) {
    const double q = std::floor(start / loop);
    const double threshold = start + 0.08;
    bool found = false;
    for (int step = -1; step <= 1; ++step) {
        const double shift = (q + double(step)) * loop;
        if (!(grid.highest() + shift > threshold)) continue;  // nothing of this cycle is later
        const size_t i =
            grid.partition(threshold - shift, [&](size_t j) { return !(grid[j] + shift > threshold); });
        if (i == grid.size()) continue;
        const double V = grid[i] + shift;
        if (!found || V < *next) *next = V;
        found = true;
    }
    return found;
}

// A note that rings into a later note of the same pitch and channel is cut where
// that note starts. Notes are sorted by start; each note's later namesakes are
// found among the notes of its own key, which are in the same order.
void cutSamePitchOverlaps(std::vector<Note>& notes, const LockSet& locks) {
    const size_t count = notes.size();
    // Each key (channel, pitch) gets a dense number, and a counting sort on it lists
    // the notes of each key together, in order.
    std::vector<uint32_t> keyOf(count);
    uint32_t keys = 0;
    bool midiRange = true;
    for (const Note& n : notes)
        midiRange = midiRange && n.channel >= 0 && n.channel < 16 && n.pitch >= 0 && n.pitch < 128;
    if (midiRange) {
        keys = 16 * 128;
        for (size_t i = 0; i < count; ++i) keyOf[i] = uint32_t(notes[i].channel * 128 + notes[i].pitch);
    } else {
        std::unordered_map<uint64_t, uint32_t> dense;
        dense.reserve(count);
        for (size_t i = 0; i < count; ++i) {
            const uint64_t key = uint64_t(uint32_t(notes[i].channel)) << 32 | uint32_t(notes[i].pitch);
            keyOf[i] = dense.emplace(key, keys).first->second;
            if (keyOf[i] == keys) ++keys;
        }
    }
    std::vector<uint32_t> keyEnd(size_t(keys) + 1, 0);  // becomes the end of each key's run
    for (uint32_t k : keyOf) ++keyEnd[size_t(k) + 1];
    for (size_t k = 1; k < keyEnd.size(); ++k) keyEnd[k] += keyEnd[k - 1];
    std::vector<uint32_t> byKey(count);  // note indices, key by key, in order
    std::vector<uint32_t> place(count);  // where each note is in byKey
    for (size_t i = 0; i < count; ++i) {
        place[i] = keyEnd[keyOf[i]]++;
        byKey[place[i]] = uint32_t(i);
    }

    const bool anyLocks = !locks.empty();
    for (size_t i = 0; i < count; ++i) {
        Note& note = notes[i];
        if (anyLocks && locks.count(note.id)) continue;
        const double start = note.start;
        const double end = note.start + note.length;
        const auto from = byKey.begin() + place[i] + 1;
        const auto to = byKey.begin() + keyEnd[keyOf[i]];
        const auto it = std::partition_point(
            from, to, [&](uint32_t j) { return !(notes[j].start - start > kTick); });
        if (it == to) continue;
        // Notes in between start no later than this one, so none of them ends the look.
        const double next = notes[*it].start;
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

// Puts the notes in order of start, then id, pairs equal in both in input order.
// `work` holds the notes in the order of their groups and `order` their input
// places; it is usually in order already, and is otherwise permuted in place.
void sortByStartThenId(std::vector<Note>& work, const std::vector<uint32_t>& order) {
    const auto before = [&](uint32_t a, uint32_t b) {
        if (work[a].start != work[b].start) return work[a].start < work[b].start;
        if (work[a].id != work[b].id) return work[a].id < work[b].id;
        return order[a] < order[b];
    };
    const size_t count = work.size();
    bool sorted = true;
    for (size_t i = 1; i < count && sorted; ++i) sorted = before(uint32_t(i - 1), uint32_t(i));
    if (sorted) return;
    std::vector<uint32_t> from(count);  // from[k]: where the note that goes to k is now
    std::iota(from.begin(), from.end(), uint32_t(0));
    // Few notes are out of place, and not far: an insertion sort while that holds.
    size_t moves = 0;
    for (size_t i = 1; i < count && moves <= 4 * count; ++i) {
        const uint32_t x = from[i];
        size_t j = i;
        for (; j > 0 && before(x, from[j - 1]) && ++moves <= 4 * count; --j) from[j] = from[j - 1];
        from[j] = x;
    }
    if (moves > 4 * count) std::sort(from.begin(), from.end(), before);
    for (size_t i = 0; i < count; ++i) {
        if (from[i] == i) continue;
        const Note held = work[i];
        size_t j = i;
        while (from[j] != i) {
            const size_t next = from[j];
            work[j] = work[next];
            from[j] = uint32_t(j);
            j = next;
        }
        work[j] = held;
        from[j] = uint32_t(j);
    }
}

}  // namespace

// What the three proposals share: the grid and its targets, the notes in order of
// start with their groups and bounds, and the targets chosen without exploration.
struct ProposalGenerator::Shared {
    const Phrase& phrase;
    const Settings& settings;
    bool active = false;  // drums with hits: proposals differ from the melody
    double tempo = 0.0;
    double loop = 4.0;
    double u = 0.0;
    std::vector<GridHit> grid;
    std::vector<Target> targets;
    SortedTargets sortedTargets;
    BeatIndex gridIndex;
    std::vector<uint32_t> order;  // input places of the notes in order of start
    std::vector<Note> notes;      // the notes in that order
    std::vector<uint8_t> locked;  // of each note in that order
    struct Group {
        uint32_t first;  // the group is notes[first, last)
        uint32_t last;
        bool locked;
        double lo;
        double hi;
    };
    std::vector<Group> groups;
    std::vector<Choice> plainChoices;  // each group's target without exploration, once made

    Shared(const Phrase& p, const Settings& s) : phrase(p), settings(s) {}
};

ProposalGenerator::ProposalGenerator(const Phrase& phrase, const Settings& settings,
                                     const DrumLoop& drums) {
    shared_ = std::make_unique<Shared>(phrase, settings);
    Shared& sh = *shared_;
    sh.tempo = settings.values[kTempo];
    if (!drums.audio || drums.hits.empty()) return;
    sh.active = true;
    const int bars = int(settings.values[kBars]);
    sh.loop = loopLength(drums, bars, sh.tempo);
    const int maxShift = std::min(std::max(int(settings.values[kMaxShift]), 0), 3);
    sh.u = std::ldexp(1.0, maxShift) / 8.0;
    sh.grid = drumGrid(drums, bars, sh.tempo, settings.values[kOffset]);
    if (sh.grid.empty()) return;  // every proposal refuses

    sh.targets = buildTargets(sh.grid, settings.values[kMode], sh.loop);
    sh.sortedTargets = sortTargets(sh.targets, sh.loop);
    std::vector<double> gridBeats;
    gridBeats.reserve(sh.grid.size());
    for (const GridHit& g : sh.grid) gridBeats.push_back(g.beat);
    sh.gridIndex = BeatIndex(std::move(gridBeats), sh.loop);

    const std::vector<Note>& in = phrase.notes;
    const size_t count = in.size();
    sh.order = orderByStart(in);
    sh.notes.reserve(count);
    for (uint32_t i : sh.order) sh.notes.push_back(in[i]);
    sh.locked.assign(count, 0);
    if (!settings.locks.empty())
        for (size_t i = 0; i < count; ++i) sh.locked[i] = settings.locks.count(sh.notes[i].id) ? 1 : 0;

    // Groups (chords): runs of notes starting less than a tick after the run's first.
    // Each moves at most to just short of halfway toward its neighbours, so groups
    // never pass each other.
    for (size_t first = 0; first < count;) {
        const double l = sh.notes[first].start;
        size_t last = first + 1;
        while (last < count && sh.notes[last].start - l < kTick) ++last;
        bool locked = false;
        for (size_t i = first; i < last; ++i) locked = locked || sh.locked[i];
        const double lo = first == 0 ? 0.0 : (sh.notes[first - 1].start + l) / 2.0 + kTick;
        const double hi =
            last == count ? kMaxPhraseBeats - kTick : (sh.notes[last].start + l) / 2.0 - kTick;
        sh.groups.push_back(Shared::Group{uint32_t(first), uint32_t(last), locked, lo, hi});
        first = last;
    }
}

ProposalGenerator::~ProposalGenerator() = default;

Phrase ProposalGenerator::generate(int number) {
    Shared& sh = *shared_;
    const Phrase& phrase = sh.phrase;
    const Settings& settings = sh.settings;
    if (number < 1 || number > 3 || !sh.active) {
        Phrase copy = phrase;
        copy.tempo = sh.tempo;
        return copy;
    }
    if (sh.grid.empty()) throw std::runtime_error(kNoHitsInLoopMessage);

    const double tempo = sh.tempo;
    const double loop = sh.loop;
    const double u = sh.u;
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
    const bool explore = number == 3;

    std::vector<Note> work = sh.notes;
    // Without change (f <= 0) no note moves, so no target is needed either.
    if (f > 0.0) {
        if (!explore && sh.plainChoices.empty()) {
            // Without exploration the choice does not depend on the proposal: made once.
            sh.plainChoices.reserve(sh.groups.size());
            for (const Shared::Group& g : sh.groups) {
                const double l = sh.notes[g.first].start;
                Choice choice{l, 0.5f};
                findTarget(sh.targets, sh.sortedTargets, loop, u, false, l, 0, &choice);
                sh.plainChoices.push_back(choice);
            }
        }
        for (size_t gi = 0; gi < sh.groups.size(); ++gi) {
            const Shared::Group& g = sh.groups[gi];
            const double l = sh.notes[g.first].start;
            const uint32_t Gk = hashPosition(l, S);
            Choice target{l, 0.5f};
            if (explore)
                findTarget(sh.targets, sh.sortedTargets, loop, u, true, l, Gk, &target);
            else
                target = sh.plainChoices[gi];
            const double C = target.position;
            const float w = 65.0f + 50.0f * target.strength;

            double D = 0.0;
            if (!g.locked) {
                const double j = 2.0 * (double((Gk >> 8) & 0xFFFFu) / 65535.0) - 1.0;
                D = (C - l) * Y + j * humanize * 0.001 * tempo / 60.0 * f;
                D = std::min(std::max(D, -u), u);
            }

            for (size_t i = g.first; i < g.last; ++i) {
                if (sh.locked[i]) continue;
                Note& note = work[i];
                const double start = std::max(std::min(note.start + D, g.hi), g.lo);
                double length = note.length + (note.length * lengthScale / 100.0 - note.length) * f;
                double next = 0.0;
                if (gate && nextDrumHit(sh.gridIndex, loop, start, &next))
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
    }

    Phrase out;
    out.tempo = tempo;
    out.numerator = phrase.numerator;
    out.denominator = phrase.denominator;
    out.notice = phrase.notice;
    sortByStartThenId(work, sh.order);
    out.notes = std::move(work);
    if (f > 0.0) cutSamePitchOverlaps(out.notes, settings.locks);
    return out;
}

Phrase generateProposal(const Phrase& phrase, const Settings& settings, int number,
                        const DrumLoop& drums) {
    if (number < 1 || number > 3 || !drums.audio || drums.hits.empty()) {
        Phrase copy = phrase;
        copy.tempo = settings.values[kTempo];
        return copy;
    }
    return ProposalGenerator(phrase, settings, drums).generate(number);
}

}  // namespace ensemble
