/*
 * Sets the scales of the two lanes, places notes and drum marks on them, and maps a press back to
 * a note or control. pitchRange and laneBeats give the scales that noteBox and noteAt take as
 * arguments, so drawing and hit testing must be given the same pair or a press finds another note
 * than the one drawn. Nothing here keeps state. controlAt repeats as literals the button positions
 * that buttonViews holds, so the two must change together.
 */
#include "ui/editor_layout.hpp"

#include <algorithm>
#include <cmath>

namespace trevola::editor {

using namespace ensemble;

PitchRange pitchRange(const Phrase& original, const Phrase& result) {
    if (original.notes.empty() && result.notes.empty()) return {48, 84};
    // Started at the opposite ends, so the first note sets both.
    int32_t a = 127, b = 0;
    for (const Phrase* phrase : {&original, &result})
        for (const Note& n : phrase->notes) {
            a = std::min(a, n.pitch);
            b = std::max(b, n.pitch);
        }
    // Two spare rows each side, kept within 0 to 127. A lone note at 60 gives 58 to 62, five rows,
    // so the next step goes back to the note itself and gives 52 to 68.
    PitchRange r{a < 3 ? 0 : a - 2, std::min(b, 125) + 2};
    // Fewer than twelve rows would make single notes fill the lane: widen instead.
    if (r.highest - r.lowest <= 11) r = {a < 9 ? 0 : a - 8, std::min(b, 119) + 8};
    return r;
}

double laneBeats(const Phrase& original, const Phrase& result) {
    double end = 0.0;
    for (const Phrase* phrase : {&original, &result})
        for (const Note& n : phrase->notes) end = std::max(end, n.start + n.length);
    // An end at 9.5 gives 12, while an end at exactly 8 stays at 8. Two empty phrases give 4, so
    // divisions by the result never meet zero.
    return std::max(4.0, std::ceil(end / 4.0) * 4.0);
}

Box noteBox(const Note& note, double laneBeats, PitchRange range, float laneY) {
    const float row = kLaneHeight / static_cast<float>(range.highest - range.lowest + 1);
    const float x = beatX(note.start, laneBeats);
    float width = std::max(static_cast<float>(note.length / laneBeats * kLaneWidth), 2.0f);
    // Clipping comes after the 2-unit minimum, so the lane's right edge wins over it.
    if (width > kLaneRight - x) width = kLaneRight - x;
    return {x, laneY + static_cast<float>(range.highest - note.pitch) * row, width, std::max(row - 1.0f, 2.0f)};
}

std::vector<DrumMark> drumMarks(const std::vector<GridHit>& hits, double loopBeats, double laneBeats) {
    std::vector<DrumMark> marks;
    // Written as a negated comparison so that a NaN loop length is turned away too.
    if (!(loopBeats > 0.0) || hits.empty()) return marks;
    for (double o = 0.0; o < laneBeats; o += loopBeats) {
        for (const GridHit& hit : hits) {
            const double t = hit.beat + o;
            // Leaving at the first hit past the lane relies on hits being in ascending beat order.
            // With a loop of 4 and a lane of 12, a hit at 1.5 is marked at 1.5, 5.5 and 9.5.
            if (t >= laneBeats) break;
            if (marks.size() == kMaxDrumMarks) return marks;
            marks.push_back({t, hit.strength});
        }
        // If the first hit lies beyond the lane no mark is ever added, so the cap could not end
        // the loop; this does.
        if (o + loopBeats == o) break;  // a loop too short to advance the position
    }
    return marks;
}

int32_t noteAt(const Phrase& phrase, double laneBeats, PitchRange range, float x, float y) {
    const float row = kLaneHeight / static_cast<float>(range.highest - range.lowest + 1);
    for (size_t i = phrase.notes.size(); i-- > 0;) {
        const Note& n = phrase.notes[i];
        const float left = beatX(n.start, laneBeats);
        // The minimum is 3 here against 2 in noteBox, and 2 units are added on each side below, so
        // the shortest note answers over 7 units.
        const float width = std::max(static_cast<float>(n.length / laneBeats * kLaneWidth), 3.0f);
        const float top = kTopLaneY + static_cast<float>(range.highest - n.pitch) * row;
        if (left - 2.0f <= x && x <= left + width + 2.0f && top - 1.0f <= y && y <= top + row + 1.0f)
            return static_cast<int32_t>(i);
    }
    return -1;
}

std::vector<uint32_t> idsInRange(const Phrase& phrase, double laneBeats, float x0, float x1) {
    // The inverse of beatX: in a lane of 16 beats, x 540 is beat 8. The two positions may come in
    // either order.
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
        if (dx * dx + dy * dy < 2500.0f) return static_cast<int32_t>(i);
    }
    return -1;
}

ControlHit controlAt(float x, float y) {
    const int32_t knob = knobAt(x, y);
    if (knob >= 0) return {Control::knob, knob};
    if (y >= 110 && y <= 142) {
        if (x < 180) return {Control::importMidi};
        if (x < 340) return {Control::record};
        if (x < 460) return {Control::mode};
        if (x < 650) return {Control::bars};
        if (x < 825) return {Control::gate};
        return {Control::generate};
    }
    if (y >= 146 && y <= 178) {
        if (x >= 35 && x <= 225) return {Control::loadDrums};
        // Tested from the right by left edges, so in this band a gap goes to the button on its
        // left: x 685 gives kOffset.
        if (x >= 835) return {Control::drumsRow, kDrumsLevel};
        if (x >= 690) return {Control::drumsRow, kSensitivity};
        if (x >= 520) return {Control::drumsRow, kOffset};
        return {Control::drumsRow, -1};
    }
    if (y >= 300 && y <= 332) {
        if (x < 210) return {Control::maxShift};
        if (x < 370) return {Control::tempo};
        if (x < 570) return {Control::sound};
        if (x < 725) return {Control::seed};
        if (x < 885) return {Control::rangeLock};
        return {Control::unlockAll};
    }
    if (x >= kLaneLeft && x <= kLaneRight && y >= kTopLaneY && y <= kTopLaneY + kLaneHeight)
        return {Control::topLane};
    // 257 is a button's width of 247 plus a gap of 10, as in buttonViews. x 300 gives 1, and x
    // 1070 gives 4, so the index must be checked before use.
    if (y >= 610 && y <= 642) return {Control::proposal, static_cast<int32_t>((x - 35.0f) / 257.0f)};
    if (y >= 660 && y <= 692) {
        if (x < 180) return {Control::play};
        if (x < 290) return {Control::rewind};
        if (x < 420) return {Control::loop};
        if (x < 610) return {Control::drumsMute};
        if (x < 780) return {Control::exportMidi};
        if (x < 940) return {Control::level};
        return {Control::bypass};
    }
    return {};
}

}  // namespace trevola::editor
