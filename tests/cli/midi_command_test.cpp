// `ostinaro midi` writing notes texts as MIDI files.
#include <gtest/gtest.h>

#include "ostinaro_runner.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

namespace {

using namespace ostinaro::testing;

namespace fs = std::filesystem;

// The temporary stream closes at the end of the statement, so the text is on disk before the
// program runs. An existing file is replaced.
void writeText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Gives each test an empty work folder. Only the test's inputs and the program's exports belong
// there, so names() can be compared with an exact set to reveal stray files.
class MidiCommand : public ::testing::Test {
protected:
    void SetUp() override {
        // Each test runs in its own process, maybe beside the others.
        dir = ::testing::TempDir() + "midi_command_test_" + std::to_string(getpid());
        // A run that was cut short may have left a folder under the same process id.
        fs::remove_all(dir);
        fs::create_directories(dir + "/work");
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string path(const std::string& name) const { return dir + "/work/" + name; }
    std::set<std::string> names() const {
        std::set<std::string> s;
        for (const auto& e : fs::directory_iterator(dir + "/work")) s.insert(e.path().filename().string());
        return s;
    }

    // The captured output goes to files beside work, not inside it, so it can't show up in
    // names().
    Outcome run(const std::string& args) const { return runOstinaro("midi " + args, dir + "/run"); }

    std::string dir;
};

// The lengths are explicit because the bytes include zeros, where a plain C string would end. The
// header gives 0x3C0 = 960 ticks per beat, so the delta 87 40 (7 * 128 + 64 = 960) is one beat; 07
// A1 20 is 500000 microseconds per beat, or 120 BPM. The track length 0x1C = 28 covers the 15 and
// 13 bytes of the other two pieces.
const std::string kOneNoteFile = std::string("MThd\0\0\0\6\0\0\0\1\3\xC0MTrk\0\0\0\x1C", 22) +
                                 std::string("\0\xFF\x51\3\7\xA1\x20\0\xFF\x58\4\4\2\x18\x08", 15) +
                                 std::string("\0\x90\x3C\x64\x87\x40\x80\x3C\0\0\xFF\x2F\0", 13);

TEST_F(MidiCommand, WritesTheExactFileAndReplacesAnOldOne) {
    writeText(path("melody.txt"), "120 4 4 1\n0 1 60 100 0 0 0\n");
    writeText(path("out.mid"), "an older, longer export that must go away entirely");
    const Outcome r = run("--notes '" + path("melody.txt") + "' --out '" + path("out.mid") + "'");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(slurp(path("out.mid")), kOneNoteFile);
    EXPECT_EQ(names(), (std::set<std::string>{"melody.txt", "out.mid"}));
}

TEST_F(MidiCommand, ModeChoosesMarkedOrUnmarkedNotes) {
    // The same note once marked among unmarked ones: modes 2 and 1 pick it and leave it out.
    writeText(path("mixed.txt"), "120 4 4 3\n2 1 62 90 0 1 0\n0 1 60 100 0 2 1\n3 1 64 80 1 3 0\n");
    // The last column marks a note, so mode 2 keeps only pitch 60 at beat 0. The result must equal
    // the one-note file although that note's sixth column is 2 here and not 0.
    const Outcome marked = run("--notes '" + path("mixed.txt") + "' --mode 2 --out '" + path("marked.mid") + "'");
    EXPECT_EQ(marked.status, 0) << marked.err;
    EXPECT_EQ(slurp(path("marked.mid")), kOneNoteFile);

    const Outcome unmarked = run("--mode 1 --out '" + path("unmarked.mid") + "' --notes '" + path("mixed.txt") + "'");
    EXPECT_EQ(unmarked.status, 0) << unmarked.err;
    // Skips the 22 header bytes and the 15 of tempo and time signature. The notes were written out
    // of order: pitch 62 starts at beat 2, hence the first delta 8F 00 = 15 * 128 = 1920 ticks,
    // and pitch 64 follows on channel 1 with delta 0, just as 62 ends.
    const std::string events = slurp(path("unmarked.mid")).substr(37);
    EXPECT_EQ(events, std::string("\x8F\x00\x90\x3E\x5A\x87\x40\x80\x3E\x00\x00\x91\x40\x50\x87\x40\x81\x40\x00"
                                  "\x00\xFF\x2F\x00", 23));
}

TEST_F(MidiCommand, RefusalsLeaveTheDestinationAlone) {
    writeText(path("out.mid"), "kept");
    writeText(path("unmarked.txt"), "120 4 4 1\n0 1 60 100 0 0 0\n");
    // A 4/3 time signature: MIDI stores the denominator as a power of two, so 3 can't be written.
    writeText(path("bad.txt"), "100 4 3 0\n");
    struct Case {
        std::string args, message;
    };
    const Case cases[] = {
        {"--notes '" + path("unmarked.txt") + "' --mode 2", "Esta seleccion no tiene notas para exportar.\n"},
        {"--notes '" + path("bad.txt") + "'", "Estado MIDI no valido.\n"},
    };
    for (const Case& c : cases) {
        const Outcome r = run(c.args + " --out '" + path("out.mid") + "'");
        EXPECT_EQ(r.status, 1) << c.args;
        EXPECT_EQ(r.err, c.message) << c.args;
        EXPECT_EQ(r.out, "");
    }
    const Outcome empty = run("--notes '" + path("unmarked.txt") + "' --out ''");
    EXPECT_EQ(empty.status, 1);
    EXPECT_EQ(empty.err, "Elige un archivo de destino.\n");
    const Outcome missingFolder = run("--notes '" + path("unmarked.txt") + "' --out '" + path("none/out.mid") + "'");
    EXPECT_EQ(missingFolder.status, 1);
    EXPECT_EQ(missingFolder.err, "ostinaro: cannot write '" + path("none/out.mid") +
                                     "': No such file or directory\nNo se pudo guardar el MIDI.\n");

    EXPECT_EQ(slurp(path("out.mid")), "kept");
    // No partial or temporary file may stay behind after a refusal either.
    EXPECT_EQ(names(), (std::set<std::string>{"out.mid", "unmarked.txt", "bad.txt"}));
}

TEST_F(MidiCommand, UsageErrors) {
    writeText(path("melody.txt"), "120 4 4 1\n0 1 60 100 0 0 0\n");
    const std::string notes = "--notes '" + path("melody.txt") + "'";
    const std::string out = " --out '" + path("out.mid") + "'";
    for (const std::string& args : {notes, std::string(out), notes + out + " --mode", notes + out + " --mode two",
                                    notes + out + " --mode 1.5", notes + out + " --tempo 90"}) {
        const Outcome r = run(args);
        EXPECT_EQ(r.status, 2) << args;
        EXPECT_NE(r.err.find("usage"), std::string::npos) << args;
    }
    // All but the first case name this valid destination, so a usage error must stop the command
    // before it writes.
    EXPECT_FALSE(fs::exists(path("out.mid")));
}

}  // namespace
