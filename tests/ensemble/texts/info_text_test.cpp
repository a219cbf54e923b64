/*
 * Checks the one-line text form of InfoFields: nine numbers followed by a free status line.
 * textFromInfo writes it, and infoFromText fills an existing object and returns how many numbers
 * it read. Tests start from an object with other values, so they show both what was read and what
 * an early stop left alone.
 */
#include "ensemble/texts/info_text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ensemble/records.hpp"

namespace ensemble {
namespace {

InfoFields info(int32_t status, bool dirty, uint32_t notes, std::array<float, 6> params, std::string line) {
    InfoFields i;
    i.status = status;
    i.dirty = dirty;
    i.noteCount = notes;
    i.params = params;
    i.statusLine = std::move(line);
    return i;
}

// Floats are compared exactly, so round-trip cases need values that six significant digits can
// carry.
void expectSame(const InfoFields& read, const InfoFields& written, const std::string& what) {
    EXPECT_EQ(read.status, written.status) << what;
    EXPECT_EQ(read.dirty, written.dirty) << what;
    EXPECT_EQ(read.noteCount, written.noteCount) << what;
    EXPECT_EQ(read.params, written.params) << what;
    EXPECT_EQ(read.statusLine, written.statusLine) << what;
}

// The writer puts no separator before the status line: the blank in front of "Tres" belongs to the
// message itself.
TEST(InfoText, WritesOneLineOfNumbersThenTheStatusLine) {
    EXPECT_EQ(textFromInfo(info(3, false, 24, {37.5f, 2, 3, 120, 1, 1}, " Tres propuestas listas.")),
              "3 0 24 37.5 2 3 120 1 1 Tres propuestas listas.");
    EXPECT_EQ(textFromInfo(InfoFields{}), "0 0 0 0 0 0 0 0 0");
}

// Leading and trailing blanks are part of the status line and must come back, even when a single
// blank is all there is.
TEST(InfoText, RoundTripGivesBackEveryField) {
    const struct {
        const char* what;
        InfoFields written;
    } cases[] = {
        {"nothing after the numbers", info(0, false, 0, {0, 0, 0, 100, 0, 0}, "")},
        {"a message with blanks", info(3, false, 24, {37.5f, 2, 3, 120, 1, 1}, " Tres propuestas listas. ")},
        {"only the blank", info(1, true, 1, {0, 0, 1, 100, 0, 0}, " ")},
        {"blanks and tabs inside", info(6, true, 2, {0, 1, 2, 92.5f, 0, 1}, " No se pudo leer:\t  el archivo.")},
        {"large values, the most notes",
         info(6, true, uint32_t(kMaxNotes), {1024, 3, 4, 240, 1, 1}, " Listo.")},
        {"the lowest tempo, a negative status", info(-1, false, 0, {0.25f, 0, 1, 30, 0, 0}, " x")},
        {"non-ASCII bytes", info(2, true, 7, {1, 1, 2, 100, 0, 1}, " Generando\xC3\xA9.")},
    };
    for (const auto& c : cases) {
        InfoFields read = info(99, true, 99, {9, 9, 9, 9, 9, 9}, "before");
        EXPECT_EQ(infoFromText(textFromInfo(c.written), read), kInfoNumberCount) << c.what;
        expectSame(read, c.written, c.what);
    }
}

TEST(InfoText, KeepsSixDigitsAndOneLine) {
    InfoFields read;
    // Six significant digits turn 123.4567 into 123.457 and 99.99999 into 100. The status line
    // ends at its line feed, so " Dos." is lost.
    infoFromText(textFromInfo(info(1, false, 3, {123.4567f, 0, 1, 99.99999f, 0, 0}, " Uno.\nDos.")), read);
    EXPECT_EQ(read.params[0], 123.457f);
    EXPECT_EQ(read.params[3], 100.0f);
    EXPECT_EQ(read.statusLine, " Uno.");
}

// The count tells how far the reader got: in "3 1 24 50 2 x" five numbers succeed, the failed one
// becomes 0 and the rest keep their 7. A number too large, such as 1e99, is not counted either,
// though its field takes the largest float.
TEST(InfoText, StopsAtTheFirstNumberThatFails) {
    const struct {
        const char* text;
        size_t read;
        std::array<float, 6> params;  // from 7 each, where the reader left them
        const char* statusLine;       // from "before"
    } cases[] = {
        {"", 0, {7, 7, 7, 7, 7, 7}, "before"},
        {"3 x", 1, {7, 7, 7, 7, 7, 7}, "before"},
        {"3 1 24", 3, {7, 7, 7, 7, 7, 7}, "before"},
        {"3 1 24 50 2 x 120 1 1 texto", 5, {50, 2, 0, 7, 7, 7}, "before"},
        {"3 1 24 50 2 3 120 1 1e99 texto", 8, {50, 2, 3, 120, 1, 3.40282347e38f}, "before"},
        {"3 1 24 50 2 3 120 1 1texto", 9, {50, 2, 3, 120, 1, 1}, "texto"},
    };
    for (const auto& c : cases) {
        InfoFields read = info(0, false, 0, {7, 7, 7, 7, 7, 7}, "before");
        EXPECT_EQ(infoFromText(c.text, read), c.read) << c.text;
        EXPECT_EQ(read.params, c.params) << c.text;
        // The status line is replaced only once all nine numbers are read. It starts right behind
        // the ninth, so "1texto" gives 1 and then "texto" with no blank needed.
        EXPECT_EQ(read.statusLine, c.statusLine) << c.text;
    }
}

}  // namespace
}  // namespace ensemble
