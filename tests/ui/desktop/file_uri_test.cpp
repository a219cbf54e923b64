/*
 * Checks the conversion of absolute paths to file URIs and back, and the splitting of a URI list
 * into entries. Both conversions report refusal as an empty string, so the tables mark a rejected
 * input by an empty expectation.
 */
#include "ui/desktop/file_uri.hpp"

#include <gtest/gtest.h>

namespace ensemble {
namespace {

TEST(FileUri, EncodesEveryByteOutsideTheUnreservedOnesAndTheSlash) {
    // The final letter of the UTF-8 case is written \x61 because a plain "a" after \xb1 would be
    // read as another hex digit of that escape.
    struct Case {
        const char* path;
        const char* uri;
    } cases[] = {
        {"/home/ana/melody-1-cercana.mid", "file:///home/ana/melody-1-cercana.mid"},
        {"/tmp/a b/c%d#e?f.mid", "file:///tmp/a%20b/c%25d%23e%3Ff.mid"},
        {"/tmp/ca\xc3\xb1\x61.mid", "file:///tmp/ca%C3%B1a.mid"},  // UTF-8 byte by byte
        {"/x~y_z.-", "file:///x~y_z.-"},
        {"relative/path.mid", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fileUri(c.path), c.uri) << c.path;
        // A refused path has no way back: "relative/path.mid" gives "", which cannot yield the
        // path again.
        if (c.uri[0] != '\0') {
            EXPECT_EQ(pathFromFileUri(c.uri), c.path) << c.uri;
        }
    }
}

// The last check passes its length, 17 + 1 + 4 = 22, since a plain C string would end at the zero.
TEST(FileUri, ReadsTheLocalFormsAndRefusesTheRest) {
    struct Case {
        const char* uri;
        const char* path;
    } cases[] = {
        {"file:///tmp/a.mid", "/tmp/a.mid"},
        {"file://localhost/tmp/a.mid", "/tmp/a.mid"},
        {"file:/tmp/a.mid", "/tmp/a.mid"},
        {"file:///tmp/a%20b%2fc.wav", "/tmp/a b/c.wav"},
        {"file://otherhost/tmp/a.mid", ""},
        {"http://example.org/a.mid", ""},
        {"/tmp/a.mid", ""},
        {"file:///tmp/a%2", ""},
        {"file:///tmp/a%zz", ""},
        {"file:///tmp/a%00b", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(pathFromFileUri(c.uri), c.path) << c.uri;
    // A raw zero byte would let the extension that is checked differ from the path that is opened.
    EXPECT_EQ(pathFromFileUri(std::string("file:///tmp/a.wav\0.mid", 22)), "");
}

TEST(FileUri, SplitsAUriListIntoItsLines) {
    EXPECT_EQ(urisOfList("file:///a.mid\r\nfile:///b.wav\r\n"),
              (std::vector<std::string>{"file:///a.mid", "file:///b.wav"}));
    // Comment and blank lines are skipped, a bare \n also separates, and the last line needs no
    // ending.
    EXPECT_EQ(urisOfList("# comment\r\n\r\nfile:///a.mid\nfile:///b.wav"),
              (std::vector<std::string>{"file:///a.mid", "file:///b.wav"}));
    EXPECT_TRUE(urisOfList("").empty());
}

}  // namespace
}  // namespace ensemble
