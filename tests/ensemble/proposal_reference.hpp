// The proposal generator written the plain way: every target of every cycle for
// every group, every grid hit for every note, every later note for every note.
// Slow, and kept only to check the engine's faster search against it, result for
// result and bit for bit.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <stdexcept>
#include <vector>

#include "ensemble/drums/drum_grid.hpp"
#include "ensemble/proposals/proposal_generator.hpp"
#include "ensemble/proposals/proposal_set.hpp"
#include "ensemble/records.hpp"

namespace straightforward {

using namespace ensemble;

// Each xor-shift and each multiplication by an odd constant can be undone modulo 2^32, so two
// different inputs never give the same output.
inline uint32_t mix(uint32_t x) {
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    x ^= x >> 16;
    return x;
}

// The position is rounded to the nearest 1/960 beat first, so positions that round to the same
// tick get the same hash under one key. Going through uint64_t keeps the narrowing well defined
// even for a negative position.
inline uint32_t hashPosition(double p, uint32_t key) {
    const uint32_t tick = uint32_t(uint64_t(std::llround(p * 960.0)));
    return mix((tick * 0x9E3779B9u + 0x85EBCA6Bu) ^ key);
}

struct Target {
    double beat;
    float strength;
};

// Below 0.5 no branch runs and the hits themselves become the targets. The two other modes fall
// back to the hits as well when they find nothing, so a grid with hits never gives an empty list.
inline std::vector<Target> targets(const std::vector<GridHit>& grid, float mode, double L) {
    std::vector<Target> list;
    if (mode >= 0.5f && mode < 1.5f) {
        for (size_t i = 0; i < grid.size(); ++i) {
            // The last hit's successor is the first hit one cycle later, so a lone hit has a gap
            // of L. With hits at 0 and 0.3 in a 4-beat loop the gaps are 0.3 and 3.7, giving
            // targets at 0.15 and 2.15.
            const double next = i + 1 < grid.size() ? grid[i + 1].beat : grid[0].beat + L;
            const double gap = next - grid[i].beat;
            if (gap >= 0.2)
                list.push_back({std::fmod(grid[i].beat + gap / 2.0, L), 0.4f + 0.6f * grid[i].strength});
        }
    } else if (mode >= 1.5f) {
        for (const GridHit& g : grid) {
            // L is added before fmod because fmod keeps the sign of its argument: a hit at 0 in a
            // 4-beat loop gives 3.75, not -0.25.
            const double candidates[2] = {std::fmod(g.beat - 0.25 + L, L), std::fmod(g.beat + 0.25 + L, L)};
            for (double a : candidates) {
                bool clear = true;
                for (const GridHit& h : grid) {
                    const double d = std::fabs(a - h.beat);
                    // Distance is measured round the loop, so 3.95 and a hit at 0 in a 4-beat loop
                    // are 0.05 apart and the candidate is dropped.
                    if (!(std::min(d, L - d) > 0.08)) clear = false;
                }
                if (clear) list.push_back({a, g.strength});
            }
        }
    }
    if (list.empty())
        for (const GridHit& g : grid) list.push_back({g.beat, g.strength});
    return list;
}

// Notes starting within a tick of each other move as one group toward the cheapest target, then
// length and velocity are adjusted note by note. Sorting and overlap cutting come last because
// they need the final starts. Positions are read from the input throughout, so no group's move
// depends on another's.
inline Phrase generateProposal(const Phrase& phrase, const Settings& settings, int number,
                               const DrumLoop& drums) {
    const double tick = 1.0 / 960.0;
    Phrase out = phrase;
    const double tempo = settings.values[kTempo];
    out.tempo = tempo;
    if (number < 1 || number > 3 || !drums.audio || drums.hits.empty()) return out;

    const int bars = int(settings.values[kBars]);
    const double L = loopLength(drums, bars, tempo);
    const double u = std::pow(2.0, int(settings.values[kMaxShift])) / 8.0;
    const double n = number - 1;
    const double f = 1.0 - double(settings.values[kPreserve]) / 100.0;
    // Share of the distance to the target that is covered. For proposal 1 with strength 75 and
    // preserve 65 it is 0.45 * 0.75 * 0.35 = 0.118125, so a note at 1.9 with a target at 2 goes to
    // 1.9118125.
    const double Y = (0.45 + 0.275 * n) * double(settings.values[kStrength]) / 100.0 * f;
    const double A = 0.5 + 0.25 * n;
    const double G = 0.65 + 0.35 * (1.0 - Y);
    const uint32_t S = uint32_t(number * 7919 + int(settings.values[kSeed]));
    const std::vector<GridHit> grid = drumGrid(drums, bars, tempo, settings.values[kOffset]);
    if (grid.empty()) throw std::runtime_error(kNoHitsInLoopMessage);
    const std::vector<Target> T = targets(grid, settings.values[kMode], L);
    auto isLocked = [&](const Note& note) { return settings.locks.count(note.id) > 0; };

    const std::vector<Note>& in = phrase.notes;
    std::vector<size_t> order(in.size());
    std::iota(order.begin(), order.end(), size_t(0));
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return in[a].start < in[b].start; });

    size_t first = 0;
    while (first < order.size()) {
        const double l = in[order[first]].start;
        size_t end = first;
        bool groupLocked = false;
        // The tick is measured from the group's first note, not from neighbour to neighbour:
        // starts at 0, 0.6 and 1.2 ticks make two groups.
        while (end < order.size() && in[order[end]].start - l < tick) {
            groupLocked = groupLocked || isLocked(in[order[end]]);
            ++end;
        }
        const uint32_t Gk = hashPosition(l, S);

        // With no target in reach the group gets no pull, and strength 0.5 makes the velocity goal
        // 90.
        double C = l;
        float s = 0.5f;
        double best = std::numeric_limits<double>::infinity();
        const double t = std::floor(l / L);
        // The neighbouring cycles matter near the loop's ends: in a 4-beat loop a note at 3.9 can
        // reach the target at beat 0 of the next cycle, at 4.0.
        for (double k = t - 1; k <= t + 1; k += 1) {
            for (const Target& target : T) {
                const double F = target.beat + k * L;
                if (F < 0 || std::fabs(F - l) > u + 0.00000001) continue;
                double X = 0;
                if (number == 3) X = 0.08 * u * (double(hashPosition(F, Gk) & 0xFFFFu) / 65535.0);
                const double cost = std::fabs(F - l) - 0.12 * u * target.strength + X;
                // The strict comparison gives a tie to the target scanned first, so the order of
                // cycles and targets is part of the result.
                if (cost < best) {
                    best = cost;
                    C = F;
                    s = target.strength;
                }
            }
        }
        const float w = 65.0f + 50.0f * s;

        double D = 0;
        if (!groupLocked) {
            // One jitter value from -1 to 1 serves the whole group, which keeps chords together.
            // Humanize 20 at 100 BPM allows at most 20 * 0.001 * 100 / 60, about 0.033 beats,
            // before scaling by f.
            const double j = 2.0 * (double((Gk >> 8) & 0xFFFFu) / 65535.0) - 1.0;
            D = (C - l) * Y + j * double(settings.values[kHumanize]) * 0.001 * tempo / 60.0 * f;
            D = std::clamp(D, -u, u);
        }
        // Limits lie a tick inside the midpoints to the neighbouring groups' original starts. With
        // neighbours at 1 and 3, a group at 2 stays between 1.5 and 2.5. Very close groups can
        // make lo exceed hi; lo then wins, as it is applied after hi.
        const double lo = first == 0 ? 0.0 : (in[order[first - 1]].start + l) / 2.0 + tick;
        const double hi = end == order.size() ? 256.0 - tick : (in[order[end]].start + l) / 2.0 - tick;

        // With preserve at 100, f is 0 and no note is rewritten, so even the limits on length and
        // start leave the notes alone.
        for (size_t i = first; i < end && f > 0; ++i) {
            Note& note = out.notes[order[i]];
            if (isLocked(note)) continue;
            const double start = std::min(std::max(std::min(note.start + D, hi), lo), 256.0 - tick);
            double length = note.length + (note.length * double(settings.values[kLength]) / 100.0 - note.length) * f;
            if (settings.values[kGate] > 0.5f) {
                const double Q = std::floor(start / L);
                double V = std::numeric_limits<double>::infinity();
                for (double k = Q - 1; k <= Q + 1; k += 1)
                    for (const GridHit& g : grid)
                        if (g.beat + k * L > start + 0.08 && g.beat + k * L < V) V = g.beat + k * L;
                if (V != std::numeric_limits<double>::infinity())
                    length = std::min(length, std::max(V - start, 0.08) * G);
            }
            // The difference and its product with the accent are formed in float and only then
            // widened. Doing this in double can change the rounded velocity and break the
            // bit-for-bit match.
            double v = note.velocity +
                       double((w - float(note.velocity)) * settings.values[kAccent]) / 100.0 * f * A;
            v = std::min(v, 127.0);
            length = std::min({length, 256.0 - start, 16.0});
            note.start = start;
            note.length = length > tick ? length : tick;
            note.velocity = v > 1 ? int32_t(std::lround(v)) : 1;
        }
        first = end;
    }

    std::stable_sort(out.notes.begin(), out.notes.end(), [](const Note& a, const Note& b) {
        return a.start < b.start || (a.start == b.start && a.id < b.id);
    });
    if (f > 0) {
        std::vector<Note>& notes = out.notes;
        for (size_t i = 0; i < notes.size(); ++i) {
            if (isLocked(notes[i])) continue;
            const double end = notes[i].start + notes[i].length;
            // Notes are sorted by start, so the scan can stop at the first one starting at or
            // after this note's end. Matches no more than a tick later are passed over, which
            // keeps the cut length above a tick. A locked note is never shortened but can shorten
            // others.
            for (size_t j = i + 1; j < notes.size() && notes[j].start < end; ++j) {
                if (notes[j].pitch == notes[i].pitch && notes[j].channel == notes[i].channel &&
                    notes[j].start - notes[i].start > tick) {
                    notes[i].length = notes[j].start - notes[i].start;
                    break;
                }
            }
        }
    }
    return out;
}

// Every event as made, then one stable sort.
inline std::vector<PlayEvent> playEvents(const Phrase& phrase) {
    std::vector<PlayEvent> events;
    for (const Note& n : phrase.notes) {
        events.push_back({n.start, n.pitch, n.velocity, n.channel, 1});
        events.push_back({n.start + n.length, n.pitch, 0, n.channel, 0});
    }
    std::stable_sort(events.begin(), events.end(), [](const PlayEvent& a, const PlayEvent& b) {
        return a.beat < b.beat || (a.beat == b.beat && a.on < b.on);
    });
    return events;
}

// The whole set built with the plain generator.
inline ProposalSet buildProposalSet(const Phrase& phrase, const Settings& settings, const DrumLoop& drums) {
    ProposalSet set;
    set.drums = drums;
    set.loopBeats = loopLength(drums, int(settings.values[kBars]), settings.values[kTempo]);
    double maxEnd = 0;
    for (const Note& note : phrase.notes) maxEnd = std::max(maxEnd, note.start + note.length);
    for (int k = 0; k < kSlotCount; ++k) {
        // The namespace is spelled out because the arguments' types also bring in the ensemble
        // functions of the same name, which would make a bare call ambiguous.
        set.phrases[k] = k == 0 ? phrase : straightforward::generateProposal(phrase, settings, k, drums);
        set.phrases[k].tempo = settings.values[kTempo];
        set.events[k] = straightforward::playEvents(set.phrases[k]);
        // Taken from the original melody for every slot, so moved notes do not change it: an end
        // at 9.5 gives 12 beats, and an empty melody gives 4.
        set.phraseBeats[k] = std::max(4.0, 4.0 * std::ceil(maxEnd / 4.0));
    }
    return set;
}

}  // namespace straightforward
