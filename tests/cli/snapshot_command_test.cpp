// `ostinaro snapshot` drawing the editor into a PNG, with no display of its own.
#include <gtest/gtest.h>

#include "ostinaro_runner.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

using namespace ostinaro::testing;

namespace fs = std::filesystem;

// Keeps a small two-note melody and the command's results in a folder of its own, which is made
// anew before each test and removed after it.
class SnapshotCommand : public ::testing::Test {
protected:
    void SetUp() override {
        dir = ::testing::TempDir() + "snapshot_command_test_" + std::to_string(getpid());
        fs::remove_all(dir);
        fs::create_directories(dir);
        std::ofstream(dir + "/melody.txt") << "100 4 4 2\n0 1 60 100 0 0 0\n1 1 64 100 0 1 0\n";
    }
    void TearDown() override { fs::remove_all(dir); }

    // Runs without DISPLAY: the command makes its own virtual display.
    int run(const std::string& args, std::string* err = nullptr) const {
        const Outcome r = runOstinaro("snapshot " + args, dir + "/run", "env -u DISPLAY ");
        // Standard output goes to a file, so run() can return just the status and a test that
        // needs the text reads it back from there.
        std::ofstream(dir + "/stdout") << r.out;
        if (err) *err = r.err;
        return r.status;
    }

    std::string dir;
};

TEST_F(SnapshotCommand, WritesThePictureOfTheEditor) {
    std::string err;
    ASSERT_EQ(run("--notes '" + dir + "/melody.txt' --locks 1 --out '" + dir + "/editor.png'", &err), 0) << err;
    const std::string png = slurp(dir + "/editor.png");
    // The PNG signature takes 8 bytes and the header chunk 25 (length, type, 13 of data,
    // checksum), so past 33 bytes the fixed offsets read below all exist.
    ASSERT_GT(png.size(), 33u);
    EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    // The header chunk: 840 x 607, 8-bit RGB.
    EXPECT_EQ(png.substr(16, 8), std::string("\0\0\x03\x48\0\0\x02\x5f", 8));
    // Byte 24 is the bit depth and byte 25 the colour type, where 2 means RGB without alpha.
    EXPECT_EQ(png[24], 8);
    EXPECT_EQ(png[25], 2);
    EXPECT_EQ(slurp(dir + "/stdout").substr(0, 2), "1 ");  // the info text, melody installed
}

// Status 2 is for a wrong command line, status 1 for input that was read and refused. A refusal
// must also leave no picture behind.
TEST_F(SnapshotCommand, UsageErrorsAndRefusals) {
    EXPECT_EQ(run("--notes '" + dir + "/melody.txt'"), 2);  // no --out
    EXPECT_EQ(run("--out x.png"), 2);                        // no melody
    EXPECT_EQ(run("--notes a --melody b --out x.png"), 2);
    EXPECT_EQ(run("--notes '" + dir + "/melody.txt' --variation 4 --out x.png"), 2);
    std::ofstream(dir + "/bad.txt") << "100 4 3 0\n";
    std::string err;
    EXPECT_EQ(run("--notes '" + dir + "/bad.txt' --out '" + dir + "/x.png'", &err), 1);
    EXPECT_EQ(err, "Estado MIDI no valido.\n");
    EXPECT_FALSE(fs::exists(dir + "/x.png"));
}

}  // namespace
