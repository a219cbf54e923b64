// Scales of the lanes, the geometry of notes and drum marks, and which control a
// point falls on.
#include <gtest/gtest.h>

#include "tests/note_builder.hpp"
#include "ui/editor_layout.hpp"

namespace trevola::editor {
namespace {

using namespace ensemble;
using fixtures::note;

// Sets only the notes; the other fields of the phrase keep their defaults.
Phrase phrase(std::vector<Note> notes) {
    Phrase p;
    p.notes = std::move(notes);
    return p;
}

// The expected ranges leave two semitones on each side of the notes, then six more on each side if
// that gives fewer than 13 rows, within 0 to 127. Notes 55 and 62 give 53..64, 12 rows, so the
// range becomes 47..70. Notes 2 and 4 give 0..6, then 0..12, as the lower side has no room left.
// With no notes at all it is 48..84.
TEST(LaneScale, PitchRangeOverBothPhrases) {
    struct Case {
        std::vector<Note> original, result;
        int lowest, highest;
    } cases[] = {
        {{}, {}, 48, 84},
        {{note(0, 1, 60)}, {}, 52, 68},                    // too narrow: widened
        {{}, {note(0, 1, 60)}, 52, 68},                    // the proposal counts too
        {{note(0, 1, 0)}, {note(0, 1, 127)}, 0, 127},
        {{note(0, 1, 50), note(1, 1, 70)}, {}, 48, 72},
        {{note(0, 1, 55), note(1, 1, 63)}, {}, 53, 65},    // 13 rows: kept
        {{note(0, 1, 55), note(1, 1, 62)}, {}, 47, 70},    // 12 rows: widened
        {{note(0, 1, 2), note(1, 1, 4)}, {}, 0, 12},
        {{note(0, 1, 125), note(1, 1, 126)}, {}, 117, 127},
    };
    for (const Case& c : cases) {
        const PitchRange r = pitchRange(phrase(c.original), phrase(c.result));
        EXPECT_EQ(r.lowest, c.lowest) << c.lowest << ".." << c.highest;
        EXPECT_EQ(r.highest, c.highest) << c.lowest << ".." << c.highest;
    }
}

TEST(LaneScale, LaneBeatsRoundUpToWholeBars) {
    EXPECT_EQ(laneBeats(Phrase(), Phrase()), 4.0);
    EXPECT_EQ(laneBeats(phrase({note(8, 1.5, 60)}), Phrase()), 12.0);  // ends at 9.5
    EXPECT_EQ(laneBeats(phrase({note(4, 4, 60)}), Phrase()), 8.0);
    EXPECT_EQ(laneBeats(phrase({note(0, 0.5, 60)}), phrase({note(250, 6, 60)})), 256.0);
}

TEST(LaneGeometry, NotesAreCutAtTheLaneEndAndNeverThinnerThanTwo) {
    const PitchRange r{52, 68};
    const Box longNote = noteBox(note(2, 10, 60), 4.0, r, kTopLaneY);
    // The lane is 996 units wide for 4 beats, so beat 2 starts 498 from its left edge. The note
    // would last until beat 12 and is cut at the right edge.
    EXPECT_FLOAT_EQ(longNote.x, kLaneLeft + 498);
    EXPECT_FLOAT_EQ(longNote.x + longNote.width, kLaneRight);
    // 52 to 68 is 17 rows sharing 100 units, with the highest pitch on top: 60 lies eight rows
    // below 68. One unit of each row is left free between notes.
    EXPECT_FLOAT_EQ(longNote.y, kTopLaneY + 8 * 100.0f / 17);
    EXPECT_FLOAT_EQ(longNote.height, 100.0f / 17 - 1);
    // 0.001 of a beat would be about a quarter of a unit wide, so the minimum applies.
    EXPECT_FLOAT_EQ(noteBox(note(0, 0.001, 60), 4.0, r, kTopLaneY).width, 2.0f);
    EXPECT_FLOAT_EQ(noteBox(note(0, 1, 64), 4.0, {0, 127}, kBottomLaneY).height, 2.0f);  // rows under 3 units
}

TEST(LaneGeometry, DrumMarksRepeatEachLoopAndStopAt2048) {
    const std::vector<GridHit> hits = {{0.0, 1.0f, 0}, {1.5, 0.5f, 1}, {3.0, 0.25f, 2}};
    // A loop of 4 beats fits four times in 16, and three hits each time make 12 marks. They come
    // out loop by loop: mark 3 is the first hit of the second pass, at beat 4, and mark 11 the
    // last hit of the fourth, at 3 + 12.
    const std::vector<DrumMark> marks = drumMarks(hits, 4.0, 16.0);
    ASSERT_EQ(marks.size(), 12u);
    EXPECT_EQ(marks[3].beat, 4.0);
    EXPECT_EQ(marks[11].beat, 15.0);
    // A loop without length could never advance along the lane, so it gives no marks.
    EXPECT_TRUE(drumMarks(hits, 0.0, 16.0).empty());
    // A loop longer than the lane: only the hits inside it.
    EXPECT_EQ(drumMarks(hits, 8.0, 2.0).size(), 2u);

    std::vector<GridHit> dense;
    // The hits end at beat 3.96, inside the loop of 4. Over 256 beats, 64 passes of 100 hits would
    // make 6400 marks, well past the cap.
    for (int i = 0; i < 100; ++i) dense.push_back({i * 0.04, 1.0f, 0});
    EXPECT_EQ(drumMarks(dense, 4.0, 256.0).size(), kMaxDrumMarks);
}

TEST(LaneGeometry, TheNoteDrawnLastWinsAndTheHitAreaIsALittleLarger) {
    const Phrase p = phrase({note(0, 2, 60).id(10), note(1, 2, 60).id(11), note(3, 0.001, 62).id(12)});
    const PitchRange r = pitchRange(p, Phrase());
    // The positions below are worked out from this range, so the test stops here if it differs.
    ASSERT_EQ(r.highest, 70);  // 52..70: rows of 100/19
    const float row = 100.0f / 19;
    const float top60 = kTopLaneY + 10 * row;
    const float y60 = top60 + row / 2;
    // Beat 1.5 lies in both the first note (0 to 2) and the second (1 to 3). The result is the
    // note's index in the phrase, not its id, and -1 when there is none.
    EXPECT_EQ(noteAt(p, 4, r, kLaneLeft + 1.5f / 4 * 996, y60), 1);  // both overlap here
    EXPECT_EQ(noteAt(p, 4, r, kLaneLeft + 0.5f / 4 * 996, y60), 0);
    EXPECT_EQ(noteAt(p, 4, r, kLaneLeft - 1.9f, y60), 0);             // 2 units to the left
    EXPECT_EQ(noteAt(p, 4, r, kLaneLeft - 2.1f, y60), -1);
    // Above the note the margin is one unit, against two at its sides.
    EXPECT_EQ(noteAt(p, 4, r, kLaneLeft + 0.5f / 4 * 996, top60 - 0.9f), 0);
    EXPECT_EQ(noteAt(p, 4, r, kLaneLeft + 0.5f / 4 * 996, top60 - 1.1f), -1);
    // A very short note is 3 units wide for the pointer.
    const float x62 = kLaneLeft + 3.0f / 4 * 996;
    // Pitch 62 is eight rows below the top pitch, 70; half a row more reaches its middle. The
    // limit of 5 units checked next is the minimum width of 3 plus the side margin of 2.
    const float y62 = kTopLaneY + 8 * row + row / 2;
    EXPECT_EQ(noteAt(p, 4, r, x62 + 4.9f, y62), 2);
    EXPECT_EQ(noteAt(p, 4, r, x62 + 5.1f, y62), -1);
}

TEST(LaneGeometry, RangeSelectsNotesOverlappingIt) {
    const Phrase p =
        phrase({note(0, 1, 60).id(1), note(1, 1, 60).id(2), note(2, 1, 60).id(3), note(3, 1, 60).id(4)});
    // Turns a beat into a horizontal position on a lane of 4 beats and 996 units, the inverse of
    // what the selection has to do.
    const auto x = [](double beat) { return static_cast<float>(kLaneLeft + beat / 4 * 996); };
    // The ends come in reverse order, as when dragging to the left. Beats 1.2 to 2.5 touch the
    // second and third notes, and here the result is ids, not indices.
    EXPECT_EQ(idsInRange(p, 4, x(2.5), x(1.2)), (std::vector<uint32_t>{2, 3}));
    EXPECT_EQ(idsInRange(p, 4, x(1.5), x(1.5)), (std::vector<uint32_t>{2}));  // a single position
    EXPECT_TRUE(idsInRange(p, 4, x(2.0), x(2.0)).empty());  // touching a note's end or start is no overlap
}

TEST(ControlBands, ThresholdsGiveGapsToTheButtonOnTheRight) {
    struct Case {
        float x, y;
        Control control;
        // -1 unless the control has parts: the segment number for a proposal, or the parameter for
        // the labels on the drums row, where a point on neither a label nor the load button also
        // gives -1.
        int32_t index;
    } cases[] = {
        {0, 110, Control::importMidi, -1},   {179.9f, 142, Control::importMidi, -1},
        {180, 126, Control::record, -1},     {345, 126, Control::mode, -1},
        {460, 126, Control::bars, -1},       {650, 126, Control::gate, -1},
        {830, 126, Control::generate, -1},   {1079, 126, Control::generate, -1},
        {35, 146, Control::loadDrums, -1},   {225, 178, Control::loadDrums, -1},
        {34, 160, Control::drumsRow, -1},    {230, 160, Control::drumsRow, -1},
        {520, 160, Control::drumsRow, kOffset}, {689, 160, Control::drumsRow, kOffset},
        {690, 160, Control::drumsRow, kSensitivity}, {835, 160, Control::drumsRow, kDrumsLevel},
        {5, 300, Control::maxShift, -1},     {215, 332, Control::tempo, -1},
        {370, 316, Control::sound, -1},      {724, 316, Control::seed, -1},
        {725, 316, Control::rangeLock, -1},  {885, 316, Control::unlockAll, -1},
        {42, 360, Control::topLane, -1},     {1038, 460, Control::topLane, -1},
        {41, 400, Control::none, -1},        {500, 470, Control::none, -1},
        {20, 610, Control::proposal, 0},     {286, 626, Control::proposal, 0},  // the gap after button 0
        {292, 626, Control::proposal, 1},    {1070, 626, Control::proposal, 4},
        {100, 660, Control::play, -1},       {180, 676, Control::rewind, -1},
        {290, 676, Control::loop, -1},       {420, 676, Control::drumsMute, -1},
        {610, 676, Control::exportMidi, -1}, {780, 676, Control::level, -1},
        {940, 692, Control::bypass, -1},     {500, 693, Control::none, -1},
        {500, 143, Control::none, -1},       {500, 100, Control::none, -1},
    };
    for (const Case& c : cases) {
        // Both edges of a band belong to it: y 142 is still the first row and 143 is nothing.
        // Between proposal buttons the gap goes to the one on its left, so x 286 still gives
        // segment 0.
        const ControlHit hit = controlAt(c.x, c.y);
        EXPECT_EQ(hit.control, c.control) << c.x << "," << c.y;
        EXPECT_EQ(hit.index, c.index) << c.x << "," << c.y;
    }
}

TEST(ControlBands, KnobsAreCirclesOfFiftyUnitsTestedFirst) {
    EXPECT_EQ(knobAt(120, 220), 0);
    EXPECT_EQ(knobAt(120 + 49.9f, 220), 0);
    // The edge itself is outside: the distance must be strictly less than 50. The same holds on
    // the diagonal below, where 30 and 40 give exactly 2500.
    EXPECT_EQ(knobAt(120 + 50, 220), -1);
    EXPECT_EQ(knobAt(120 + 30, 220 + 39.9f), 0);  // 30^2 + 39.9^2 < 2500
    EXPECT_EQ(knobAt(120 + 30, 220 + 40), -1);
    EXPECT_EQ(knobAt(960, 180), 4);
    // The point is 45 units above the knob's centre and also within the drums row, which reaches
    // down to y 178. The knob has to win, or its upper part could not be grabbed.
    const ControlHit hit = controlAt(540, 175);  // reaches into the second row of buttons
    EXPECT_EQ(hit.control, Control::knob);
    EXPECT_EQ(hit.index, 2);
}

}  // namespace
}  // namespace trevola::editor
