/*
 * Turns phrases, drum hits and pointer positions into lane geometry and back again. Callers take
 * one beat span from laneBeats() and one pitch range from pitchRange() and pass them on to the
 * drawing helpers and the hit tests alike; a click finds what was drawn only if both got the same
 * values. Nothing is kept between calls. controlAt() tries the knobs, then the button table row by
 * row, then the top lane.
 */
#include "ui/editor/editor_layout.hpp"

#include <algorithm>
#include <cmath>

namespace trevola::editor {

using namespace ensemble;

// Two rows of margin at each end, held within 0 to 127. Notes from 60 to 64 first give 58 to 66, a
// difference of only 8, so they are widened to 52 to 72.
PitchRange pitchRange(const Phrase& original, const Phrase& result) {
    if (original.notes.empty() && result.notes.empty()) return {48, 84};
    int32_t a = 127, b = 0;
    for (const Phrase* phrase : {&original, &result})
        for (const Note& n : phrase->notes) {
            a = std::min(a, n.pitch);
            b = std::max(b, n.pitch);
        }
    PitchRange r{a < 3 ? 0 : a - 2, std::min(b, 125) + 2};
    // Fewer than twelve rows would make single notes fill the lane: widen instead.
    if (r.highest - r.lowest <= 11) r = {a < 9 ? 0 : a - 8, std::min(b, 119) + 8};
    return r;
}

// A last note end of 4.5 gives 8 beats; empty phrases give 4, so callers can divide by the result.
double laneBeats(const Phrase& original, const Phrase& result) {
    double end = 0.0;
    for (const Phrase* phrase : {&original, &result})
        for (const Note& n : phrase->notes) end = std::max(end, n.start + n.length);
    return std::max(4.0, std::ceil(end / 4.0) * 4.0);
}

Box noteBox(const Note& note, double laneBeats, PitchRange range, float laneY) {
    const float row = kLaneHeight / static_cast<float>(range.highest - range.lowest + 1);
    const float x = beatX(note.start, laneBeats);
    float width = std::max(static_cast<float>(note.length / laneBeats * kLaneWidth), 2.0f);
    // Clipping comes after the minimum width, so a bar at the lane's right edge may end up
    // narrower than 2.
    if (width > kLaneRight - x) width = kLaneRight - x;
    return {x, laneY + static_cast<float>(range.highest - note.pitch) * row, width, std::max(row - 1.0f, 2.0f)};
}

std::vector<DrumMark> drumMarks(const std::vector<GridHit>& hits, double loopBeats, double laneBeats) {
    std::vector<DrumMark> marks;
    if (!(loopBeats > 0.0) || hits.empty()) return marks;
    for (double o = 0.0; o < laneBeats; o += loopBeats) {
        for (const GridHit& hit : hits) {
            const double t = hit.beat + o;
            // Leaving the loop here relies on the hits being in ascending beat order.
            if (t >= laneBeats) break;
            if (marks.size() == kMaxDrumMarks) return marks;
            marks.push_back({t, hit.strength});
        }
        if (o + loopBeats == o) break;  // a loop too short to advance the position
    }
    return marks;
}

int32_t drumMarkAt(const std::vector<GridHit>& hits, double loopBeats, double laneBeats, float x) {
    if (!(loopBeats > 0.0) || !(laneBeats > 0.0) || hits.empty()) return -1;
    const double beatPerUnit = laneBeats / kLaneWidth;
    // In a 16-beat lane, 4 units are about 0.064 beats.
    const double reach = kMarkReach * beatPerUnit;
    const double loopBeat = loopBeatAt(x, loopBeats, laneBeats);
    int32_t best = -1;
    double bestDistance = reach;
    for (size_t i = 0; i < hits.size(); ++i) {
        // The nearest of the hit's repetitions: the loop's end meets the next one's start.
        double d = std::fabs(hits[i].beat - loopBeat);
        // In an 8-beat loop, a hit at 7.98 and a click at 0.01 are 7.97 apart directly but 0.03
        // across the seam.
        d = std::min(d, loopBeats - d);
        if (d <= bestDistance) {
            bestDistance = d;
            best = static_cast<int32_t>(i);
        }
    }
    return best;
}

double loopBeatAt(float x, double loopBeats, double laneBeats) {
    if (!(loopBeats > 0.0)) return 0.0;
    // Positions left of the lane count as beat 0. With 16 beats shown and a loop of 8, x = 789 is
    // beat 12, which is beat 4 of the loop.
    const double beat = std::max(0.0, double(x - kLaneLeft) / kLaneWidth * laneBeats);
    const double inLoop = std::fmod(beat, loopBeats);
    return inLoop < loopBeats ? inLoop : 0.0;
}

double fileTimeOfLoopBeat(double loopBeat, double loopBeats, double tempo, double offset) {
    if (!(loopBeats > 0.0) || !(tempo > 0.0)) return 0.0;
    // Loop beat 1 with offset 2 in an 8-beat loop gives -1, wrapped to 7: 3.5 seconds at tempo
    // 120.
    double beat = std::fmod(loopBeat - offset, loopBeats);
    if (beat < 0.0) beat += loopBeats;
    // Adding loopBeats to a tiny negative remainder can round to loopBeats itself, which is the
    // loop's start again.
    if (beat >= loopBeats) beat = 0.0;
    return beat * 60.0 / tempo;
}

int32_t noteAt(const Phrase& phrase, double laneBeats, PitchRange range, float x, float y) {
    const float row = kLaneHeight / static_cast<float>(range.highest - range.lowest + 1);
    // Backwards, because later notes are painted over earlier ones.
    for (size_t i = phrase.notes.size(); i-- > 0;) {
        const Note& n = phrase.notes[i];
        const float left = beatX(n.start, laneBeats);
        const float width = std::max(static_cast<float>(n.length / laneBeats * kLaneWidth), 3.0f);
        const float top = kTopLaneY + static_cast<float>(range.highest - n.pitch) * row;
        if (left - 2.0f <= x && x <= left + width + 2.0f && top - 1.0f <= y && y <= top + row + 1.0f)
            return static_cast<int32_t>(i);
    }
    return -1;
}

std::vector<uint32_t> idsInRange(const Phrase& phrase, double laneBeats, float x0, float x1) {
    const double b0 = laneBeats * (std::min(x0, x1) - kLaneLeft) / kLaneWidth;
    const double b1 = laneBeats * (std::max(x0, x1) - kLaneLeft) / kLaneWidth;
    std::vector<uint32_t> ids;
    for (const Note& n : phrase.notes)
        if (n.start < b1 && n.start + n.length > b0) ids.push_back(n.id);
    return ids;
}

int32_t knobAt(float x, float y) {
    for (size_t i = 0; i < kKnobCount; ++i) {
        const float dx = x - kKnobs[i].x, dy = y - kKnobY;
        if (dx * dx + dy * dy < kKnobReach * kKnobReach) return static_cast<int32_t>(i);
    }
    return -1;
}

namespace {

// Whether x lies within the reach of `b`, given its neighbours in its row (null at the ends).
bool reaches(const ButtonSpec& b, const ButtonSpec* before, const ButtonSpec* after, float x) {
    // A leftwards button also owns the gap before it, a rightwards one the gap after it; at a
    // row's end the open side has no limit. A segments button claims any x, so entries after it in
    // its row are not reached.
    switch (b.reach) {
        case Reach::leftwards: return (before == nullptr || x >= before->right()) && (after == nullptr || x < b.right());
        case Reach::rightwards: return x >= b.x && (after == nullptr || x < after->x);
        case Reach::face: return x >= b.x && x <= b.right();
        case Reach::segments: return true;
    }
    return false;
}

}  // namespace

ControlHit controlAt(float x, float y) {
    using On = ControlHit::On;
    const int32_t knob = knobAt(x, y);
    if (knob >= 0) return {On::knob, nullptr, knob};
    for (size_t i = 0; i < kButtonCount; ++i) {
        const ButtonSpec& b = kButtons[i];
        if (y < b.y || y > b.y + kButtonHeight) continue;
        // Neighbours are found by equal y, so the buttons of a row must stand together in the
        // table.
        const ButtonSpec* before = i > 0 && kButtons[i - 1].y == b.y ? &kButtons[i - 1] : nullptr;
        const ButtonSpec* after = i + 1 < kButtonCount && kButtons[i + 1].y == b.y ? &kButtons[i + 1] : nullptr;
        if (reaches(b, before, after, x)) {
            if (b.reach != Reach::segments) return {On::button, &b, -1};
            // The cast truncates towards zero: half a step left of the button still gives 0,
            // further left turns negative, and callers must check the index.
            return {On::button, &b, static_cast<int32_t>((x - b.x) / (b.width + kButtonGap))};
        }
        // The row's last entry has declined too, so neither later rows nor the lane are tried.
        if (after == nullptr) return {On::band};
    }
    if (x >= kLaneLeft && x <= kLaneRight && y >= kTopLaneY && y <= kTopLaneY + kLaneHeight) return {On::topLane};
    return {};
}

const ButtonSpec* wheelButtonAt(float x, float y) {
    for (const ButtonSpec& b : kButtons)
        if (b.action == Action::dragOrWheel && x >= b.x && x <= b.right() && y >= b.y && y <= b.y + kButtonHeight)
            return &b;
    return nullptr;
}

}  // namespace trevola::editor
