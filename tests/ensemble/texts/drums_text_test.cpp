/*
 * Checks the text form of a drum lane from both sides: textFromDrums must give exact strings, and
 * drumsFromText must give the fields back, or a defined part of them when the text breaks off. The
 * text has a fixed order: a header with the loop, the mark count and four parameters, one line per
 * mark, the name, then optionally the removed marks and after them a suggestion. Reading starts
 * from fields already filled with other values, which shows whether the reader kept, emptied or
 * replaced each. Two tests use readers that stop earlier in the text, so later sections must not
 * disturb earlier ones.
 */
#include "ensemble/texts/drums_text.hpp"

#include <gtest/gtest.h>

#include <locale>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace ensemble {
namespace {

// Leaves the removed marks and the suggestion at their defaults, which the writer takes as absent:
// the text of such a lane ends with its name.
DrumsFields lane(double loopBeats, std::array<float, 4> params, std::vector<GridHit> marks, std::string name) {
    DrumsFields d;
    d.loopBeats = loopBeats;
    d.params = params;
    d.marks = std::move(marks);
    d.name = std::move(name);
    return d;
}

// Beats are multiples of 1/8 and the strength is 1/2, both exact in binary, so they can be
// compared without a tolerance after a round trip. evenMarks(5) gives beats 0, 0.125, 0.25, 0.375,
// 0.5 with bands 0, 1, 2, 0, 1.
std::vector<GridHit> evenMarks(size_t count) {
    std::vector<GridHit> marks;
    for (size_t i = 0; i < count; ++i) marks.push_back({i * 0.125, 0.5f, int32_t(i % 3)});
    return marks;
}

// Compares exactly and in order. The sizes are checked first, which keeps b[i] in range.
bool sameMarks(const std::vector<GridHit>& a, const std::vector<GridHit>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].beat != b[i].beat || a[i].strength != b[i].strength || a[i].band != b[i].band) return false;
    return true;
}

// Values that none of the texts below hold, so finding one after a read means the reader did not
// touch that field.
const DrumsFields kBefore = lane(99, {9, 9, 9, 9}, {{1, 1, 1}}, "before");

// The header's second number is the mark count, taken from the list: 3 in the first text, 0 in the
// second. No line break follows the name, so an empty name leaves the text ending right after the
// header line.
TEST(DrumsText, WritesAHeaderLineOneLinePerMarkThenTheName) {
    EXPECT_EQ(textFromDrums(lane(8, {-12, 1, 0.25f, 40}, {{0, 1, 0}, {2, 0.5f, 1}, {4.5, 0.25f, 2}}, "loop.wav")),
              "8 3 -12 1 0.25 40\n0 1 0\n2 0.5 1\n4.5 0.25 2\nloop.wav");
    EXPECT_EQ(textFromDrums(lane(4, {-15, 0, 0, 55}, {}, "")), "4 0 -15 0 0 55\n");
}

// The name is the rest of its line, not a word, so blanks inside it and at both ends must survive.
// The non-ASCII literal is split in two because a hex escape takes in every hex digit that
// follows, and the "a" of "a.wav" is one.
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

// One mark over the limit empties the list instead of cutting it to the limit, and the mark that
// was there before goes too. The loop, read ahead of the count, still arrives.
TEST(DrumsText, MoreMarksThanAreReadGiveNone) {
    DrumsFields read = kBefore;
    drumsFromText(textFromDrums(lane(256, {-15, 0, 0, 55}, evenMarks(kMaxDrumMarksRead + 1), "long.wav")), read);
    EXPECT_EQ(read.loopBeats, 256);
    EXPECT_TRUE(read.marks.empty());
}

// Numbers before the failure are kept and later ones stay as they were. The failing one gets what
// stream extraction stores: 0 for "x", the largest float for 1e99. An empty text fails before any
// conversion, so even the loop keeps its 99. Marks and name are not reached, although the last
// text has a good mark line.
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
        EXPECT_TRUE(sameMarks(read.marks, kBefore.marks)) << c.text;
        EXPECT_EQ(read.name, "before") << c.text;
    }
}

// The header promises three marks, but the third lacks its band. The two whole ones replace the
// earlier list, and since reading stops there the name is not reached.
TEST(DrumsText, AFailedMarkEndsTheMarksAndLeavesTheName) {
    DrumsFields read = kBefore;
    drumsFromText("4 3 -15 0 0 55\n0 1 0\n1 1 0\n2 1\n", read);
    EXPECT_TRUE(sameMarks(read.marks, {{0, 1, 0}, {1, 1, 0}}));
    EXPECT_EQ(read.name, "before");
}

DrumsFields withRemoved(DrumsFields d, std::vector<GridHit> removed) {
    d.removedMarks = std::move(removed);
    return d;
}

// The section is a count line and one line per mark, and its presence is what puts a line break
// after the name. With an empty name that break leaves a blank line, which holds the name's place
// so that the count is not read as the name.
TEST(DrumsText, RemovedMarksFollowTheNameAndReadBack) {
    const struct {
        const char* what;
        DrumsFields written;
        const char* text;
    } cases[] = {
        {"none: the text ends with the name", lane(8, {-12, 1, 0.25f, 40}, {{0, 1, 0}}, "loop.wav"),
         "8 1 -12 1 0.25 40\n0 1 0\nloop.wav"},
        {"two", withRemoved(lane(8, {-12, 1, 0.25f, 40}, {{0, 1, 0}}, "loop.wav"), {{1.5, 0.5f, 2}, {3, 0.25f, 0}}),
         "8 1 -12 1 0.25 40\n0 1 0\nloop.wav\n2\n1.5 0.5 2\n3 0.25 0\n"},
        {"every mark removed, no name", withRemoved(lane(4, {-15, 0, 0, 55}, {}, ""), {{2, 1, 1}}),
         "4 0 -15 0 0 55\n\n1\n2 1 1\n"},
        {"a name with blanks", withRemoved(lane(4, {0, 0, 0, 0}, {{3.5, 1, 2}}, " mi loop "), {{0.5, 1, 1}}),
         "4 1 0 0 0 0\n3.5 1 2\n mi loop \n1\n0.5 1 1\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(textFromDrums(c.written), c.text) << c.what;
        // Starts with a removed mark, so the case without a section also proves that the reader
        // empties the list.
        DrumsFields read = withRemoved(kBefore, {{7, 7, 7}});
        drumsFromText(c.text, read);
        EXPECT_TRUE(sameMarks(read.marks, c.written.marks)) << c.what;
        EXPECT_EQ(read.name, c.written.name) << c.what;
        EXPECT_TRUE(sameMarks(read.removedMarks, c.written.removedMarks)) << c.what;
    }
}

TEST(DrumsText, AReaderThatStopsAtTheNameReadsWhatItAlwaysRead) {
    // The reader as it was before hits could be removed: header, marks, one name line.
    const auto readAsBefore = [](const std::string& text) {
        std::istringstream in(text);
        // The classic locale makes the point the decimal separator whatever the global locale is.
        in.imbue(std::locale::classic());
        double loop = 0;
        unsigned count = 0;
        float p[4];
        in >> loop >> count >> p[0] >> p[1] >> p[2] >> p[3];
        std::vector<GridHit> marks;
        for (unsigned i = 0; i < count; ++i) {
            GridHit m;
            unsigned band = 0;
            in >> m.beat >> m.strength >> band;
            m.band = int32_t(band);
            marks.push_back(m);
        }
        // Extraction stops right after the last number, so the first getline takes what is left of
        // that line and the second gets the name.
        std::string rest, name;
        std::getline(in, rest);
        std::getline(in, name);
        return std::make_pair(marks, name);
    };
    const DrumsFields plain = lane(8, {-12, 1, 0.25f, 40}, {{0, 1, 0}, {2, 0.5f, 1}}, "loop.wav");
    const DrumsFields removed = withRemoved(plain, {{1, 1, 2}, {3, 0.5f, 0}});
    const auto before = readAsBefore(textFromDrums(plain));
    const auto after = readAsBefore(textFromDrums(removed));
    EXPECT_TRUE(sameMarks(after.first, plain.marks));
    EXPECT_TRUE(sameMarks(after.first, before.first));
    EXPECT_EQ(after.second, "loop.wav");
    EXPECT_EQ(before.second, "loop.wav");
}

// Marks and name are complete before the section starts, so they stay whatever it holds. Removed
// marks are kept up to the first broken line: of three announced, one is whole and one lacks its
// band, leaving one. A count that is a word, or 99999, gives none, even with a good line after it.
TEST(DrumsText, AnUnreadableRemovedSectionKeepsWhatWasRead) {
    const struct {
        const char* text;
        std::vector<GridHit> removed;
    } cases[] = {
        {"4 1 0 0 0 0\n1 1 0\nx.wav\nmany\n", {}},
        {"4 1 0 0 0 0\n1 1 0\nx.wav\n3\n1 1 0\n2 1\n", {{1, 1, 0}}},
        {"4 1 0 0 0 0\n1 1 0\nx.wav\n99999\n1 1 0\n", {}},
    };
    for (const auto& c : cases) {
        DrumsFields read = withRemoved(kBefore, {{7, 7, 7}});
        drumsFromText(c.text, read);
        EXPECT_TRUE(sameMarks(read.marks, {{1, 1, 0}})) << c.text;
        EXPECT_EQ(read.name, "x.wav") << c.text;
        EXPECT_TRUE(sameMarks(read.removedMarks, c.removed)) << c.text;
    }
}

DrumsFields withSuggestion(DrumsFields d, int32_t detector, float sensitivity) {
    d.hasSuggestion = true;
    d.suggestedDetector = detector;
    d.suggestedSensitivity = sensitivity;
    return d;
}

// The count of removed marks is written even when it is 0 if a suggestion follows. Without that
// line, the 2 of "2 45" would be read as a count of two removed marks.
TEST(DrumsText, TheSuggestionFollowsTheRemovedMarksAndReadsBack) {
    const DrumsFields plain = lane(8, {-12, 1, 0.25f, 40}, {{0, 1, 0}}, "loop.wav");
    const struct {
        const char* what;
        DrumsFields written;
        const char* text;
    } cases[] = {
        {"none: the text as it was", plain, "8 1 -12 1 0.25 40\n0 1 0\nloop.wav"},
        {"no removed marks: their count 0", withSuggestion(plain, 2, 45), "8 1 -12 1 0.25 40\n0 1 0\nloop.wav\n0\n2 45\n"},
        {"after the removed marks", withSuggestion(withRemoved(plain, {{1.5, 0.5f, 2}}), 1, 62.5f),
         "8 1 -12 1 0.25 40\n0 1 0\nloop.wav\n1\n1.5 0.5 2\n1 62.5\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(textFromDrums(c.written), c.text) << c.what;
        // Starts with a suggestion present, so a text without one must switch it off.
        DrumsFields read = withSuggestion(withRemoved(kBefore, {{7, 7, 7}}), 0, 7);
        drumsFromText(c.text, read);
        EXPECT_TRUE(sameMarks(read.marks, c.written.marks)) << c.what;
        EXPECT_EQ(read.name, c.written.name) << c.what;
        EXPECT_TRUE(sameMarks(read.removedMarks, c.written.removedMarks)) << c.what;
        EXPECT_EQ(read.hasSuggestion, c.written.hasSuggestion) << c.what;
        // Without a suggestion the detector and the sensitivity carry no meaning and are not
        // compared.
        if (read.hasSuggestion) {
            EXPECT_EQ(read.suggestedDetector, c.written.suggestedDetector) << c.what;
            EXPECT_EQ(read.suggestedSensitivity, c.written.suggestedSensitivity) << c.what;
        }
    }
}

TEST(DrumsText, AReaderOfTheRemovedMarksReadsWhatItAlwaysRead) {
    // The reader as it was before the suggestion: the removed marks' count, then the marks.
    const auto readAsBefore = [](const std::string& text) {
        DrumsFields read;
        drumsFromText(text, read);
        std::istringstream in(text);
        in.imbue(std::locale::classic());
        std::string line;
        // Skips the header, the marks and the name to reach the count: with two marks, 2 + 2 = 4
        // lines.
        for (size_t i = 0; i < read.marks.size() + 2; ++i) std::getline(in, line);
        unsigned removed = 0;
        std::vector<GridHit> marks;
        // Fails when the text ends with the name, which leaves the list empty, the same result as
        // a count of 0.
        if (in >> removed)
            for (unsigned i = 0; i < removed; ++i) {
                GridHit m;
                unsigned band = 0;
                if (!(in >> m.beat >> m.strength >> band)) break;
                m.band = int32_t(band);
                marks.push_back(m);
            }
        return std::make_tuple(read.marks, read.name, marks);
    };
    const DrumsFields plain = lane(8, {-12, 1, 0.25f, 40}, {{0, 1, 0}, {2, 0.5f, 1}}, "loop.wav");
    // Covers both layouts: without removed marks the suggestion brings in a count of 0, with them
    // it comes after the second mark, where this reader has already stopped.
    for (const DrumsFields& d : {plain, withRemoved(plain, {{1, 1, 2}, {3, 0.5f, 0}})}) {
        const auto before = readAsBefore(textFromDrums(d));
        const auto after = readAsBefore(textFromDrums(withSuggestion(d, 2, 35)));
        EXPECT_TRUE(sameMarks(std::get<0>(after), std::get<0>(before)));
        EXPECT_EQ(std::get<1>(after), std::get<1>(before));
        EXPECT_TRUE(sameMarks(std::get<2>(after), d.removedMarks));
        EXPECT_TRUE(sameMarks(std::get<2>(before), d.removedMarks));
    }
}

// The first text lacks the sensitivity and the second has a word for the detector. In the third,
// two removed marks are announced, so "2 45" is taken as a mark without its band and must not be
// read again as a suggestion.
TEST(DrumsText, AnUnreadableSuggestionIsNone) {
    for (const char* text : {"4 1 0 0 0 0\n1 1 0\nx.wav\n0\n2\n", "4 1 0 0 0 0\n1 1 0\nx.wav\n0\nGRABACION 45\n",
                             "4 1 0 0 0 0\n1 1 0\nx.wav\n2\n1 1 0\n2 45\n"}) {
        DrumsFields read = withSuggestion(kBefore, 1, 7);
        drumsFromText(text, read);
        EXPECT_EQ(read.name, "x.wav") << text;
        EXPECT_FALSE(read.hasSuggestion) << text;
    }
}

}  // namespace
}  // namespace ensemble
