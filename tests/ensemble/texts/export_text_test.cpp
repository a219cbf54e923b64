/*
 * Checks that an ExportRequest survives being written as a mode digit, a bar and a path, and that
 * exportFromText returns false for malformed texts without touching the request it was given.
 */
#include "ensemble/texts/export_text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace ensemble {
namespace {

// Only the first bar separates, so a path may hold bars itself: "0||" is mode 0 with the path "|".
TEST(ExportText, EachModeAndPathIsReadBackAsWritten) {
    const struct {
        ExportRequest request;
        const char* text;
    } cases[] = {
        {{kExportAll, "/tmp/a.mid"}, "0|/tmp/a.mid"},
        {{kExportUnmarked, "x"}, "1|x"},
        {{kExportMarked, "dir with blanks/p|2.mid"}, "2|dir with blanks/p|2.mid"},
        {{kExportAll, "|"}, "0||"},
        {{kExportAll, "ca\xc3\xb1" "a\n.mid"}, "0|ca\xc3\xb1" "a\n.mid"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(textFromExport(c.request), c.text);
        ExportRequest read{kExportMarked, "before"};
        ASSERT_TRUE(exportFromText(textFromExport(c.request), read)) << c.text;
        EXPECT_EQ(read.mode, c.request.mode) << c.text;
        EXPECT_EQ(read.path, c.request.path) << c.text;
    }
}

TEST(ExportText, ATextWithoutAModeABarAndAPathLeavesTheRequestAlone) {
    // The mode must be a single digit from 0 to 2, and the path may not be empty. '/' is the
    // character just before '0' and 3 the first mode past the range, so both edges are tried; the
    // byte \xff is negative where char is signed.
    const std::string refused[] = {
        "",        "0",        "0|",       "|0a",        "0/a.mid", "3|a.mid", "9|a.mid",
        "/|a.mid", "a|a.mid",  "-1|a.mid", "10|a.mid",   "00|a",    textFromExport({3, "a.mid"}),
        std::string("\xff|a.mid"),
    };
    for (const std::string& text : refused) {
        ExportRequest read{kExportUnmarked, "before"};
        EXPECT_FALSE(exportFromText(text, read)) << text;
        EXPECT_EQ(read.mode, kExportUnmarked) << text;
        EXPECT_EQ(read.path, "before") << text;
    }
}

}  // namespace
}  // namespace ensemble
