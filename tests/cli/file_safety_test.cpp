// What the tool reads and writes: a pipe or a folder named as an input is refused at
// once, never waited on.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "ostinaro_runner.hpp"
#include "tests/named_pipe.hpp"
#include "tests/wav_fixture.hpp"

namespace {

using namespace ostinaro::testing;

const char kCannotOpenWav[] = "No se pudo abrir el WAV. Localiza el archivo de nuevo.";
const char kCannotOpenMidi[] = "No se pudo abrir el MIDI.";

class FileSafety : public ::testing::Test {
protected:
    std::string dir = ::testing::TempDir() + "file_safety_test_" + std::to_string(getpid());
    void SetUp() override {
        ASSERT_EQ(std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str()), 0);
        std::ofstream(path("melody.txt")) << "100 4 4 2\n0 1 60 100 0 0 0\n1 1 64 100 0 1 0\n";
        const wavfixture::Format format{1, 2, 48000, 16, false};
        wavfixture::writeFile(path("drums.wav"), wavfixture::wav(format, wavfixture::drumPattern(48000, 2 * 48000)));
    }
    void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }
    std::string path(const std::string& name) const { return dir + "/" + name; }
    std::string quoted(const std::string& name) const { return "'" + path(name) + "'"; }
    // A command that would wait on a pipe is stopped (status 124) rather than hang the suite.
    Outcome run(const std::string& args) { return runOstinaro(args, path("run"), "timeout 20 "); }
};

std::string lastLine(const std::string& text) {
    const std::string trimmed = text.substr(0, text.find_last_not_of('\n') + 1);
    return trimmed.substr(trimmed.find_last_of('\n') + 1);
}

TEST_F(FileSafety, PipesAndFoldersAsInputsGetTheReadersOpenMessage) {
    const pipefixture::NamedPipe pipe(path("pipe"));
    ASSERT_TRUE(pipe.made());
    ASSERT_EQ(mkdir(path("folder.wav").c_str(), 0700), 0);
    const std::string notesRefusal = "cannot read notes text '" + path("pipe") + "'";
    struct Case {
        std::string args, message;
    };
    const Case cases[] = {
        {"hits " + quoted("pipe"), kCannotOpenWav},
        {"hits " + quoted("folder.wav"), kCannotOpenWav},
        {"notes " + quoted("pipe"), kCannotOpenMidi},
        {"propose --melody " + quoted("pipe"), kCannotOpenMidi},
        {"propose --notes " + quoted("pipe"), notesRefusal},
        {"propose --notes " + quoted("melody.txt") + " --drums " + quoted("pipe"), kCannotOpenWav},
        {"midi --notes " + quoted("pipe") + " --out " + quoted("out.mid"), notesRefusal},
        {"render --melody " + quoted("pipe") + " --out " + quoted("out.wav"), kCannotOpenMidi},
        {"render --notes " + quoted("melody.txt") + " --drums " + quoted("pipe") + " --out " + quoted("out.wav"),
         kCannotOpenWav},
    };
    for (const Case& c : cases) {
        const Outcome r = run(c.args);
        EXPECT_EQ(r.status, 1) << c.args;
        EXPECT_EQ(lastLine(r.err), c.message) << c.args;
    }
    EXPECT_NE(access(path("out.mid").c_str(), F_OK), 0);
    EXPECT_NE(access(path("out.wav").c_str(), F_OK), 0);
}

}  // namespace
