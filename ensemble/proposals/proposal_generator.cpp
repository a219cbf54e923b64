// One proposal as a chain: the drum grid (drum_grid), the targets its mode makes of
// it (below), the notes in order of start (note_order) gathered into groups, each
// group's target (target_search), the musical rule that moves, shortens and accents
// the notes (generate, below), the notes put back in order, and the cuts between
// notes of one pitch (same_pitch_cut).
#include "ensemble/proposals/proposal_generator.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "ensemble/proposals/beat_index.hpp"
#include "ensemble/drums/drum_grid.hpp"
#include "ensemble/proposals/note_order.hpp"
#include "ensemble/proposals/position_hash.hpp"
#include "ensemble/proposals/same_pitch_cut.hpp"
#include "ensemble/proposals/target_search.hpp"

namespace ensemble {

const char* const kNoHitsInLoopMessage =
    "No hay golpes dentro del loop elegido. Revisa COMPASES y DESFASE.";

using hashing::hashPosition;

namespace {

// The latest start that leaves a note its tick of length by the end of the phrase.
constexpr double kLastStart = kMaxPhraseBeats - kTick;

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

}  // namespace

// What the three proposals share: the grid and its targets, the notes in order of
// start with their groups and bounds, and the targets chosen without exploration.
struct ProposalGenerator::Shared {
    const Phrase* phrase = nullptr;
    const Settings* settings = nullptr;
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
    // What generate() works in.
    std::vector<StartKey> startKeys;
    std::vector<uint32_t> moved;
    SamePitchCutMemory cut;
};

ProposalGenerator::ProposalGenerator() : shared_(std::make_unique<Shared>()) {}

ProposalGenerator::ProposalGenerator(const Phrase& phrase, const Settings& settings, const DrumLoop& drums)
    : ProposalGenerator() {
    prepare(phrase, settings, drums);
}

void ProposalGenerator::prepare(const Phrase& phrase, const Settings& settings, const DrumLoop& drums) {
    Shared& sh = *shared_;
    sh.phrase = &phrase;
    sh.settings = &settings;
    sh.active = false;
    sh.loop = 4.0;
    sh.u = 0.0;
    sh.grid.clear();
    sh.targets.clear();
    sh.order.clear();
    sh.notes.clear();
    sh.locked.clear();
    sh.groups.clear();
    sh.plainChoices.clear();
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
    orderByStart(in, sh.order, sh.startKeys);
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
            last == count ? kLastStart : (sh.notes[last].start + l) / 2.0 - kTick;
        sh.groups.push_back(Shared::Group{uint32_t(first), uint32_t(last), locked, lo, hi});
        first = last;
    }
}

ProposalGenerator::~ProposalGenerator() = default;

Phrase ProposalGenerator::generate(int number) {
    Phrase out;
    generate(number, out);
    return out;
}

void ProposalGenerator::generate(int number, Phrase& out) {
    Shared& sh = *shared_;
    const Phrase& phrase = *sh.phrase;
    const Settings& settings = *sh.settings;
    if (number < 1 || number > 3 || !sh.active) {
        out = phrase;
        out.tempo = sh.tempo;
        return;
    }
    if (sh.grid.empty()) throw std::runtime_error(kNoHitsInLoopMessage);

    // The rule's quantities, by letter:
    //   u   the farthest a group moves, in beats (1/8 to 1 from max_shift)
    //   n   the proposal's step from the first: 0, 1 or 2
    //   f   how much may change at all: 1 - preserve/100
    //   Y   the share of the way to its target a group moves
    //   A   the share of the way to its target's velocity a note's velocity moves
    //   G   the share of the gap to the next drum hit a gated note keeps
    //   S   the proposal's seed, Gk its hash of a group's start
    //   l   a group's start, C its target, D its move
    //   j   a group's humanizing jitter, -1 to 1
    //   w   the velocity the target's strength asks for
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

    std::vector<Note>& work = out.notes;
    work.assign(sh.notes.begin(), sh.notes.end());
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
                // Groups a tick apart in the last ticks can push lo past hi; a note starting
                // within a tick of the end could not keep its tick of length by beat 256.
                const double start = std::min(std::max(std::min(note.start + D, g.hi), g.lo), kLastStart);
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

    out.tempo = tempo;
    out.numerator = phrase.numerator;
    out.denominator = phrase.denominator;
    out.notice = phrase.notice;
    sortByStartThenId(work, sh.order, sh.moved);
    if (f > 0.0) cutSamePitchOverlaps(out.notes, settings.locks, sh.cut);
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
