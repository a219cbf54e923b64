#include "ensemble/drums/drum_grid.hpp"

#include <gtest/gtest.h>

#include "tests/ensemble/proposal_fixtures.hpp"

using ensemble::drumGrid;
using ensemble::GridHit;
using ensemble::loopLength;

namespace {

std::vector<double> beatsOf(const std::vector<GridHit>& grid) {
    std::vector<double> beats;
    for (const GridHit& g : grid) beats.push_back(g.beat);
    return beats;
}

}  // namespace

TEST(DrumGrid, WithoutAudioTheLoopIsOneBarAndEmpty) {
    ensemble::DrumLoop none;
    none.hits.push_back(ensemble::Hit{0.1, 1.0f, 0});
    EXPECT_EQ(loopLength(none, 0, 100.0), 4.0);
    EXPECT_EQ(loopLength(none, 3, 100.0), 4.0);
    EXPECT_TRUE(drumGrid(none, 0, 100.0, 0.0).empty());
}

TEST(DrumGrid, LoopLengthFromBarsOrFromTheFile) {
    struct Case {
        double seconds;
        int bars;
        double tempo;
        double beats;
    };
    const Case cases[] = {
        {7.9, 0, 120.0, 16.0},  // 15.8 beats
        {3.0, 0, 100.0, 4.0},   // 5 beats
        {4.5, 0, 100.0, 8.0},   // 7.5 beats: the half rounds up
        {2.0, 0, 120.0, 4.0},   // exactly 4 beats
        {0.9, 0, 100.0, 4.0},   // 1.5 beats: never below one bar
        {60.0, 0, 240.0, 240.0},
        {4.5, 1, 100.0, 4.0},
        {4.5, 2, 100.0, 8.0},
        {4.5, 3, 100.0, 16.0},
        {4.5, 4, 100.0, 32.0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(loopLength(fixtures::drums(c.seconds, {}), c.bars, c.tempo), c.beats)
            << c.seconds << " s, bars " << c.bars << ", " << c.tempo << " BPM";
}

TEST(DrumGrid, OnlyTheFirstLoopLengthOfTheFileCounts) {
    // An 8-beat file at 120 BPM with a hit on every beat.
    const ensemble::DrumLoop loop = fixtures::drums(4.0, {0.0, 0.5, 1.0, 1.5, 2.0, 2.5, 3.0, 3.5});
    EXPECT_EQ(beatsOf(drumGrid(loop, 1, 120.0, 0.0)), (std::vector<double>{0, 1, 2, 3}));
    EXPECT_EQ(beatsOf(drumGrid(loop, 4, 120.0, 0.0)), (std::vector<double>{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(loopLength(loop, 4, 120.0), 32.0);
    // Twice the tempo: every position doubles and the second half falls out of 8 beats.
    EXPECT_EQ(beatsOf(drumGrid(loop, 2, 240.0, 0.0)), (std::vector<double>{0, 2, 4, 6}));
    // A 1.5-beat file still forms a 4-beat loop holding all its hits.
    EXPECT_EQ(drumGrid(fixtures::drums(0.75, {0.0, 0.5}), 0, 120.0, 0.0).size(), 2u);
    // Every hit beyond the loop: nothing is left.
    EXPECT_TRUE(drumGrid(fixtures::drums(8.0, {5.0, 6.0}), 1, 120.0, 0.0).empty());
}

TEST(DrumGrid, OffsetWrapsRoundTheLoopAndResorts) {
    // 4-beat loop at 120 BPM, hits at beats 0.5 and 3.5.
    ensemble::DrumLoop loop = fixtures::drums(2.0, {0.25, 1.75});
    loop.hits[0].strength = 0.25f;
    loop.hits[0].band = 2;
    const std::vector<GridHit> early = drumGrid(loop, 0, 120.0, -1.0);
    EXPECT_EQ(beatsOf(early), (std::vector<double>{2.5, 3.5}));
    EXPECT_EQ(early[1], (GridHit{3.5, 0.25f, 2}));
    const std::vector<GridHit> late = drumGrid(loop, 0, 120.0, 1.0);
    EXPECT_EQ(beatsOf(late), (std::vector<double>{0.5, 1.5}));
    EXPECT_EQ(late[1], (GridHit{1.5, 0.25f, 2}));
    EXPECT_EQ(beatsOf(drumGrid(loop, 0, 120.0, 4.0)), (std::vector<double>{0.5, 3.5}));
}
