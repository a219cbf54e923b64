/*
 * Checks the text form of a list of hit edits and the functions that change such a list. An edit
 * is a flag and a time in seconds: true is an addition, written "+", and false a removal, written
 * "-". The writer has one fixed form, while the reader takes a somewhat wider one and refuses a
 * bad text as a whole, leaving the caller's list alone. The editing functions return a new list,
 * and they find an edit by its kind and its nearness in time.
 */
#include "ensemble/texts/hit_edits_text.hpp"

#include <gtest/gtest.h>

#include <clocale>
#include <limits>
#include <string>

namespace ensemble {
namespace {

// One edit that no text below holds, to tell a replaced list from one left alone or added to.
const HitEdits kBefore = {{true, 9.0}};

// Times are rounded to the sixth decimal, not cut, and the rounding can carry into the whole part:
// 59.9999994 gives 59.999999, but 59.9999996 gives 60.000000.
TEST(HitEditsText, WritesEachEditWithSixDecimalsAndABlank) {
    const struct {
        HitEdits edits;
        const char* text;
    } cases[] = {
        {{}, ""},
        {{{false, 0.5}, {true, 1.25}}, "-0.500000 +1.250000 "},
        {{{true, 0.0}}, "+0.000000 "},
        {{{false, 59.9999994}}, "-59.999999 "},
        {{{false, 59.9999996}}, "-60.000000 "},
        {{{true, 12345678.123456}}, "+12345678.123456 "},
    };
    for (const auto& c : cases) EXPECT_EQ(textFromHitEdits(c.edits), c.text) << c.text;
}

TEST(HitEditsText, WritesAPointWhateverTheLocale) {
    // A host may run with a locale whose decimal separator is a comma.
    const char* set = std::setlocale(LC_ALL, "de_DE.UTF-8");
    // setlocale returns null and changes nothing when a locale is not installed. If both are
    // absent, the checks run in the locale already in force, where they must hold as well.
    if (set == nullptr) set = std::setlocale(LC_ALL, "es_ES.UTF-8");
    const std::string text = textFromHitEdits({{false, 0.5}});
    HitEdits read;
    const bool ok = hitEditsFromText("+1.25", read);
    // The locale belongs to the whole process, so it is set back before the checks: a failed
    // ASSERT_TRUE leaves the test at once.
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(text, "-0.500000 ");
    ASSERT_TRUE(ok);
    EXPECT_EQ(read, (HitEdits{{true, 1.25}}));
}

// A sign, one to nine whole digits, then optionally a point with up to six decimals; the digits
// after the point may be missing, as in "+3. ". Equal edits are both kept, and an empty text is a
// valid empty list.
TEST(HitEditsText, ReadsWellFormedTexts) {
    const struct {
        const char* text;
        HitEdits edits;
    } cases[] = {
        {"", {}},
        {"-0.500000 +1.250000 ", {{false, 0.5}, {true, 1.25}}},
        {"-0.5 +1.25", {{false, 0.5}, {true, 1.25}}},  // the last blank left out
        {"+3 ", {{true, 3.0}}},
        {"+3. ", {{true, 3.0}}},
        {"-0.000001 ", {{false, 0.000001}}},
        {"+007.5 ", {{true, 7.5}}},
        {"+999999999.999999 ", {{true, 999999999.999999}}},
        {"-1 -1 ", {{false, 1.0}, {false, 1.0}}},
    };
    for (const auto& c : cases) {
        HitEdits read = kBefore;
        ASSERT_TRUE(hitEditsFromText(c.text, read)) << c.text;
        EXPECT_EQ(read, c.edits) << c.text;
    }
}

TEST(HitEditsText, RefusesMalformedTextsAndKeepsWhatItHad) {
    std::string tooMany;
    // With <= this makes one edit more than the limit; the loop below makes exactly the limit,
    // which must still be read.
    for (size_t i = 0; i <= kMaxHitEdits; ++i) tooMany += "+1.000000 ";
    std::string asMany;
    for (size_t i = 0; i < kMaxHitEdits; ++i) asMany += "+1.000000 ";
    // A good start does not help: "+0.5 x" holds a whole edit, yet nothing of it may reach the
    // list.
    const char* cases[] = {
        " ",             // a blank with no edit
        "0.5 ",          // no sign
        "+ ",            // no number
        "+.5 ",          // no whole part
        "--0.5 ",        // a negative time
        "+-0.5 ",        // a negative time
        "+0.5  -1 ",     // two blanks
        "+0.5\n",        // another separator
        "+0.5\t-1",      // another separator
        "+0.5-1 ",       // no separator
        "+0.1234567 ",   // a seventh decimal
        "+1e3 ",         // an exponent
        "+1,5 ",         // a comma for the point
        "+inf ",         // not a number
        "+nan ",
        "+1000000000 ",  // ten whole digits
        "x",
        "+0.5 x",
    };
    for (const char* text : cases) {
        HitEdits read = kBefore;
        EXPECT_FALSE(hitEditsFromText(text, read)) << text;
        EXPECT_EQ(read, kBefore) << text;
    }
    HitEdits read = kBefore;
    EXPECT_FALSE(hitEditsFromText(tooMany, read));
    EXPECT_EQ(read, kBefore);
    // The length of 6 keeps the zero byte in the string. Built from the literal alone, it would
    // end at that byte and be the valid "+0.5 ".
    EXPECT_FALSE(hitEditsFromText(std::string("+0.5 \0", 6), read));
    EXPECT_EQ(read, kBefore);
    ASSERT_TRUE(hitEditsFromText(asMany, read));
    EXPECT_EQ(read.size(), kMaxHitEdits);
}

// These times have at most six decimals, so writing loses nothing; a finer one would come back
// rounded. Order and repeated edits must survive too.
TEST(HitEditsText, WrittenEditsReadBackTheSame) {
    const HitEdits cases[] = {
        {},
        {{false, 0.5}, {true, 1.25}, {false, 0.5}},
        {{true, 0.000001}, {false, 59.999999}, {true, 3.141593}},
        {{false, 0.1}, {true, 0.2}, {true, 0.3}},
    };
    for (const HitEdits& edits : cases) {
        HitEdits read;
        const std::string text = textFromHitEdits(edits);
        ASSERT_TRUE(hitEditsFromText(text, read)) << text;
        EXPECT_EQ(read, edits) << text;
        EXPECT_EQ(textFromHitEdits(read), text);
    }
}

// Distances decide: 0.509 is 9 ms from the removal at 0.5 and drops it, 0.511 is 11 ms away and
// adds another. With removals at 0.5 and 0.51, a toggle at 0.508 drops the second, 2 ms away
// against 8. Edits of the other kind are passed over, even at the same time.
TEST(HitEditsText, TheEditorsTogglesFindTheirEditWithinTenMilliseconds) {
    const HitEdits start = {{false, 0.5}, {true, 1.0}};
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* what;
        HitEdits result;
        HitEdits expected;
    } cases[] = {
        {"a removal added", toggledRemoval(start, 2.0), {{false, 0.5}, {true, 1.0}, {false, 2.0}}},
        {"the removal dropped: the hit comes back", toggledRemoval(start, 0.5), {{true, 1.0}}},
        {"a removal 9 ms away dropped", toggledRemoval(start, 0.509), {{true, 1.0}}},
        {"11 ms away: another hit", toggledRemoval(start, 0.511), {{false, 0.5}, {true, 1.0}, {false, 0.511}}},
        {"an addition is no removal", toggledRemoval(start, 1.0), {{false, 0.5}, {true, 1.0}, {false, 1.0}}},
        {"the nearer of two removals dropped", toggledRemoval({{false, 0.5}, {false, 0.51}}, 0.508), {{false, 0.5}}},
        {"a removal at no time refused", toggledRemoval(start, nan), start},
        {"an addition", withAddition(start, 3.0), {{false, 0.5}, {true, 1.0}, {true, 3.0}}},
        {"an addition where one stands", withAddition(start, 1.0009), start},
        {"an addition beside a removal", withAddition(start, 0.5), {{false, 0.5}, {true, 1.0}, {true, 0.5}}},
        {"an addition before the start refused", withAddition(start, -0.1), start},
        {"an addition dropped", withoutAddition(start, 1.0), {{false, 0.5}}},
        {"an addition 9 ms away dropped", withoutAddition(start, 0.991), {{false, 0.5}}},
        {"no addition within reach", withoutAddition(start, 0.5), start},
    };
    for (const auto& c : cases) EXPECT_EQ(c.result, c.expected) << c.what;

    // The list is full of additions one second apart. A toggle finds no removal to drop and would
    // have to add one, so it is refused just as an addition is.
    HitEdits full;
    for (size_t i = 0; i < kMaxHitEdits; ++i) full.push_back({true, double(i)});
    EXPECT_EQ(withAddition(full, 5000.0), full);
    EXPECT_EQ(toggledRemoval(full, 5000.0), full);
    // Taking an edit away is always possible, however many there are.
    full.back() = {false, 5000.0};
    EXPECT_EQ(toggledRemoval(full, 5000.0).size(), kMaxHitEdits - 1);
    EXPECT_EQ(withoutAddition(full, 3.0).size(), kMaxHitEdits - 1);
}

}  // namespace
}  // namespace ensemble
