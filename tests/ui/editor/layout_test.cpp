// Scales of the lanes, the geometry of notes and drum marks, and which control a
// point falls on.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "tests/note_builder.hpp"
#include "ui/editor/editor_layout.hpp"

namespace trevola::editor {
namespace {

using namespace ensemble;
using fixtures::note;

Phrase phrase(std::vector<Note> notes) {
    Phrase p;
    p.notes = std::move(notes);
    return p;
}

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
    EXPECT_FLOAT_EQ(longNote.x, kLaneLeft + 498);
    EXPECT_FLOAT_EQ(longNote.x + longNote.width, kLaneRight);
    EXPECT_FLOAT_EQ(longNote.y, kTopLaneY + 8 * 100.0f / 17);
    EXPECT_FLOAT_EQ(longNote.height, 100.0f / 17 - 1);
    EXPECT_FLOAT_EQ(noteBox(note(0, 0.001, 60), 4.0, r, kTopLaneY).width, 2.0f);
    EXPECT_FLOAT_EQ(noteBox(note(0, 1, 64), 4.0, {0, 127}, kBottomLaneY).height, 2.0f);  // rows under 3 units
}

TEST(LaneGeometry, DrumMarksRepeatEachLoopAndStopAt2048) {
    const std::vector<GridHit> hits = {{0.0, 1.0f, 0}, {1.5, 0.5f, 1}, {3.0, 0.25f, 2}};
    const std::vector<DrumMark> marks = drumMarks(hits, 4.0, 16.0);
    ASSERT_EQ(marks.size(), 12u);
    EXPECT_EQ(marks[3].beat, 4.0);
    EXPECT_EQ(marks[11].beat, 15.0);
    EXPECT_TRUE(drumMarks(hits, 0.0, 16.0).empty());
    // A loop longer than the lane: only the hits inside it.
    EXPECT_EQ(drumMarks(hits, 8.0, 2.0).size(), 2u);

    std::vector<GridHit> dense;
    for (int i = 0; i < 100; ++i) dense.push_back({i * 0.04, 1.0f, 0});
    EXPECT_EQ(drumMarks(dense, 4.0, 256.0).size(), kMaxDrumMarks);
}

TEST(LaneGeometry, TheNoteDrawnLastWinsAndTheHitAreaIsALittleLarger) {
    const Phrase p = phrase({note(0, 2, 60).id(10), note(1, 2, 60).id(11), note(3, 0.001, 62).id(12)});
    const PitchRange r = pitchRange(p, Phrase());
    ASSERT_EQ(r.highest, 70);  // 52..70: rows of 100/19
    const float row = 100.0f / 19;
    const float top60 = kTopLaneY + 10 * row;
    const float y60 = top60 + row / 2;
    EXPECT_EQ(noteAt(p, 4, r, kLaneLeft + 1.5f / 4 * 996, y60), 1);  // both overlap here
    EXPECT_EQ(noteAt(p, 4, r, kLaneLeft + 0.5f / 4 * 996, y60), 0);
    EXPECT_EQ(noteAt(p, 4, r, kLaneLeft - 1.9f, y60), 0);             // 2 units to the left
    EXPECT_EQ(noteAt(p, 4, r, kLaneLeft - 2.1f, y60), -1);
    EXPECT_EQ(noteAt(p, 4, r, kLaneLeft + 0.5f / 4 * 996, top60 - 0.9f), 0);
    EXPECT_EQ(noteAt(p, 4, r, kLaneLeft + 0.5f / 4 * 996, top60 - 1.1f), -1);
    // A very short note is 3 units wide for the pointer.
    const float x62 = kLaneLeft + 3.0f / 4 * 996;
    const float y62 = kTopLaneY + 8 * row + row / 2;
    EXPECT_EQ(noteAt(p, 4, r, x62 + 4.9f, y62), 2);
    EXPECT_EQ(noteAt(p, 4, r, x62 + 5.1f, y62), -1);
}

TEST(LaneGeometry, RangeSelectsNotesOverlappingIt) {
    const Phrase p =
        phrase({note(0, 1, 60).id(1), note(1, 1, 60).id(2), note(2, 1, 60).id(3), note(3, 1, 60).id(4)});
    const auto x = [](double beat) { return static_cast<float>(kLaneLeft + beat / 4 * 996); };
    EXPECT_EQ(idsInRange(p, 4, x(2.5), x(1.2)), (std::vector<uint32_t>{2, 3}));
    EXPECT_EQ(idsInRange(p, 4, x(1.5), x(1.5)), (std::vector<uint32_t>{2}));  // a single position
    EXPECT_TRUE(idsInRange(p, 4, x(2.0), x(2.0)).empty());  // touching a note's end or start is no overlap
}

// What a press falls on, by name: a button's (with its segment when it has them), a
// knob's, "band" for a row of buttons away from all of them, "topLane", or "".
std::string hitName(float x, float y) {
    const ControlHit hit = controlAt(x, y);
    switch (hit.on) {
        case ControlHit::On::nothing: return "";
        case ControlHit::On::knob: return kKnobs[hit.index].name;
        case ControlHit::On::band: return "band";
        case ControlHit::On::topLane: return "topLane";
        case ControlHit::On::button:
            if (hit.button->reach == Reach::segments) return hit.button->name + (" " + std::to_string(hit.index));
            return hit.button->name;
    }
    return "?";
}

TEST(ControlBands, ThresholdsGiveGapsToTheButtonOnTheRight) {
    struct Case {
        float x, y;
        const char* control;
    } cases[] = {
        {0, 110, "importMidi"},     {179.9f, 142, "importMidi"},
        {180, 126, "record"},       {345, 126, "mode"},
        {460, 126, "bars"},         {650, 126, "gate"},
        {830, 126, "generate"},     {1079, 126, "generate"},
        {35, 146, "loadDrums"},     {225, 178, "loadDrums"},
        {34, 160, "band"},          {230, 160, "band"},
        {379, 160, "band"},         {380, 160, "detector"},
        {519, 160, "detector"},     {520, 160, "offset"},       {689, 160, "offset"},
        {690, 160, "sensitivity"},  {835, 160, "drumsLevel"},
        {5, 300, "maxShift"},       {215, 332, "tempo"},
        {370, 316, "sound"},        {724, 316, "seed"},
        {725, 316, "rangeLock"},    {885, 316, "unlockAll"},
        {42, 360, "topLane"},       {1038, 460, "topLane"},
        {41, 400, ""},              {500, 470, ""},
        {20, 610, "proposal 0"},    {286, 626, "proposal 0"},  // the gap after button 0
        {292, 626, "proposal 1"},   {1070, 626, "proposal 4"},
        {100, 660, "play"},         {180, 676, "rewind"},
        {290, 676, "loop"},         {420, 676, "drumsMute"},
        {610, 676, "exportMidi"},   {780, 676, "level"},
        {940, 692, "bypass"},       {500, 693, ""},
        {500, 143, ""},             {500, 100, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(hitName(c.x, c.y), c.control) << c.x << "," << c.y;
}

// Drawing and hit-testing read the same entries: a press in the middle of any face
// drawn lands on the button, and segment, that the face belongs to.
TEST(ControlBands, EveryFaceTakesThePressesInItsMiddle) {
    std::set<std::string> names;
    for (const ButtonSpec& b : kButtons) {
        EXPECT_TRUE(names.insert(b.name).second) << b.name << " named twice";
        for (int32_t i = 0; i < b.faceCount(); ++i) {
            const ControlHit hit = controlAt(b.faceX(i) + b.width / 2, b.y + kButtonHeight / 2);
            EXPECT_EQ(hit.button, &b) << b.name;
            if (b.reach == Reach::segments) {
                EXPECT_EQ(hit.index, i) << b.name;
            }
        }
    }
    for (const KnobSpec& k : kKnobs) EXPECT_TRUE(names.insert(k.name).second) << k.name << " named twice";
}

TEST(ControlBands, KnobsAreCirclesOfFiftyUnitsTestedFirst) {
    EXPECT_EQ(knobAt(120, 220), 0);
    EXPECT_EQ(knobAt(120 + 49.9f, 220), 0);
    EXPECT_EQ(knobAt(120 + 50, 220), -1);
    EXPECT_EQ(knobAt(120 + 30, 220 + 39.9f), 0);  // 30^2 + 39.9^2 < 2500
    EXPECT_EQ(knobAt(120 + 30, 220 + 40), -1);
    EXPECT_EQ(knobAt(960, 180), 4);
    EXPECT_EQ(hitName(540, 175), "humanize");  // reaches into the second row of buttons
}

// A click on the lane finds a hit's mark in any repetition of the loop, and the grid's
// beat turns back into the time in the drum file that the edit names.
TEST(DrumMarks, AClickFindsTheMarkAndTheFileTimeBehindIt) {
    const std::vector<GridHit> hits = {{0.5, 1.0f, 0}, {2.5, 0.5f, 1}, {3.98, 0.5f, 2}};
    const double loop = 4.0, lane = 12.0;
    const float perBeat = kLaneWidth / float(lane);
    struct Case {
        float x;
        int32_t hit;
    } cases[] = {
        {beatX(0.5, lane), 0},           {beatX(4.5, lane) + 3, 0},  {beatX(10.5, lane) - 3, 1},
        {beatX(1.5, lane), -1},          {beatX(2.5, lane) + 5, -1},
        {beatX(8.0, lane), 2},  // the loop's last hit, 0.02 beat before the next loop starts
    };
    for (const Case& c : cases) EXPECT_EQ(drumMarkAt(hits, loop, lane, c.x), c.hit) << (c.x - kLaneLeft) / perBeat;
    EXPECT_EQ(drumMarkAt({}, loop, lane, beatX(0.5, lane)), -1);
    EXPECT_NEAR(loopBeatAt(beatX(9.25, lane), loop, lane), 1.25, 1e-4);

    // At 120 BPM a beat is half a second; the offset moved the hits later on the grid.
    EXPECT_DOUBLE_EQ(fileTimeOfLoopBeat(2.5, loop, 120, 0.5), 1.0);
    EXPECT_DOUBLE_EQ(fileTimeOfLoopBeat(0.25, loop, 120, 0.5), 1.875);  // wrapped round
    EXPECT_DOUBLE_EQ(fileTimeOfLoopBeat(1.0, loop, 60, -1.0), 2.0);
}

}  // namespace
}  // namespace trevola::editor
