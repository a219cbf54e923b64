/*
 * Checks the text form of DrumsFields in both directions: textFromDrums writes it and
 * drumsFromText reads it into an existing object. That object matters, because a text that breaks
 * off leaves the fields not yet reached as they were. The tests therefore read into a copy of
 * kBefore, whose values differ from those expected, so that an untouched field can be told from
 * one that was read.
 */
#include "ensemble/texts/drums_text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ensemble {
namespace {

DrumsFields lane(double loopBeats, std::array<float, 4> params, std::vector<GridHit> marks, std::string name) {
    DrumsFields d;
    d.loopBeats = loopBeats;
    d.params = params;
    d.marks = std::move(marks);
    d.name = std::move(name);
    return d;
}

// Steps of 0.125 and a strength of 0.5 are exact in binary, so marks can be compared without a
// tolerance.
std::vector<GridHit> evenMarks(size_t count) {
    std::vector<GridHit> marks;
    for (size_t i = 0; i < count; ++i) marks.push_back({i * 0.125, 0.5f, int32_t(i % 3)});
    return marks;
}

// Order counts too: the same marks in another sequence are not the same.
bool sameMarks(const std::vector<GridHit>& a, const std::vector<GridHit>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].beat != b[i].beat || a[i].strength != b[i].strength || a[i].band != b[i].band) return false;
    return true;
}

const DrumsFields kBefore = lane(99, {9, 9, 9, 9}, {{1, 1, 1}}, "before");

TEST(DrumsText, WritesAHeaderLineOneLinePerMarkThenTheName) {
    // The header holds the loop length, the number of marks and the four parameters; each mark
    // line holds beat, strength and band. The name comes last and gets no line feed.
    EXPECT_EQ(textFromDrums(lane(8, {-12, 1, 0.25f, 40}, {{0, 1, 0}, {2, 0.5f, 1}, {4.5, 0.25f, 2}}, "loop.wav")),
              "8 3 -12 1 0.25 40\n0 1 0\n2 0.5 1\n4.5 0.25 2\nloop.wav");
    EXPECT_EQ(textFromDrums(lane(4, {-15, 0, 0, 55}, {}, "")), "4 0 -15 0 0 55\n");
}

TEST(DrumsText, RoundTripGivesBackLoopParametersMarksAndName) {
    const struct {
        const char* what;
        DrumsFields written;
    } cases[] = {
        {"no drums loaded", lane(4, {-15, 0, 0, 55}, {}, "")},
        {"a name with blanks", lane(8, {-12, 1, 0.25f, 40}, {{0, 1, 0}, {2, 0.5f, 1}}, "mi loop 01.wav")},
        {"a name that starts and ends with blanks", lane(4, {0, 0, 0, 0}, {{3.5, 1, 2}}, "  bombo .wav ")},
        {"non-ASCII bytes in the name", lane(16, {6, 0, -0.5f, 100}, {{15.875, 0.125f, 1}}, "bater\xC3\xAD" "a.wav")},
        {"negative offset, quietest level", lane(64, {-60, 1, -2, 1}, evenMarks(5), "x")},
        {"as many marks as are read", lane(256, {-15, 0, 0, 55}, evenMarks(kMaxDrumMarksRead), "long.wav")},
    };
    for (const auto& c : cases) {
        DrumsFields read = kBefore;
        drumsFromText(textFromDrums(c.written), read);
        EXPECT_EQ(read.loopBeats, c.written.loopBeats) << c.what;
        EXPECT_EQ(read.params, c.written.params) << c.what;
        EXPECT_TRUE(sameMarks(read.marks, c.written.marks)) << c.what;
        EXPECT_EQ(read.name, c.written.name) << c.what;
    }
}

// One mark over the limit drops them all rather than keeping the first ones, and the mark kBefore
// held goes too. The loop length is still read.
TEST(DrumsText, MoreMarksThanAreReadGiveNone) {
    DrumsFields read = kBefore;
    drumsFromText(textFromDrums(lane(256, {-15, 0, 0, 55}, evenMarks(kMaxDrumMarksRead + 1), "long.wav")), read);
    EXPECT_EQ(read.loopBeats, 256);
    EXPECT_TRUE(read.marks.empty());
}

// A word where a number belongs sets that number to 0 and one too large sets it to the largest
// float, while later ones keep their 9. In "16 2 -20 x" the parameters end as -20, 0, 9, 9.
TEST(DrumsText, AFailedHeaderNumberStopsTheReading) {
    const struct {
        const char* text;
        double loopBeats;
        std::array<float, 4> params;
    } cases[] = {
        {"", 99, {9, 9, 9, 9}},
        {"16 2 -20 x", 16, {-20, 0, 9, 9}},
        {"16 2 -20 1 0.5 1e99\n0 1 0\n", 16, {-20, 1, 0.5f, 3.40282347e38f}},
    };
    for (const auto& c : cases) {
        DrumsFields read = kBefore;
        drumsFromText(c.text, read);
        EXPECT_EQ(read.loopBeats, c.loopBeats) << c.text;
        EXPECT_EQ(read.params, c.params) << c.text;
        // The marks stay even when a valid mark line follows the failed header, as in the last
        // text.
        EXPECT_TRUE(sameMarks(read.marks, kBefore.marks)) << c.text;
        EXPECT_EQ(read.name, "before") << c.text;
    }
}

TEST(DrumsText, AFailedMarkEndsTheMarksAndLeavesTheName) {
    DrumsFields read = kBefore;
    // The header announces three marks but the third lacks its band, so only the first two are
    // kept, in place of the earlier mark.
    drumsFromText("4 3 -15 0 0 55\n0 1 0\n1 1 0\n2 1\n", read);
    EXPECT_TRUE(sameMarks(read.marks, {{0, 1, 0}, {1, 1, 0}}));
    EXPECT_EQ(read.name, "before");
}

}  // namespace
}  // namespace ensemble
