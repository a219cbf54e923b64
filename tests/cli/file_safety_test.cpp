// What the tool reads and writes: a pipe or a folder named as an input is refused at
// once, never waited on; an output never replaces an input, and is written whole or
// not at all.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "ostinaro_runner.hpp"
#include "tests/named_pipe.hpp"
#include "tests/wav_fixture.hpp"

namespace {

using namespace ostinaro::testing;
namespace fs = std::filesystem;

const char kCannotOpenWav[] = "No se pudo abrir el WAV. Localiza el archivo de nuevo.";
const char kCannotOpenMidi[] = "No se pudo abrir el MIDI.";
const char kKeepInput[] = "Elige otro nombre para conservar el archivo de entrada.";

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
    std::set<std::string> names(const std::string& folder) const {
        std::set<std::string> found;
        for (const auto& entry : fs::directory_iterator(folder)) found.insert(entry.path().filename().string());
        return found;
    }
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

// An output that names one of the inputs, by that name or another, is refused before
// anything is written; the input stays as it was.
TEST_F(FileSafety, AnOutputNeverReplacesAnInput) {
    ASSERT_EQ(link(path("drums.wav").c_str(), path("hard.wav").c_str()), 0);
    ASSERT_EQ(symlink(path("melody.txt").c_str(), path("soft.txt").c_str()), 0);
    const std::string drums = slurp(path("drums.wav")), melody = slurp(path("melody.txt"));
    const std::string session = "--notes " + quoted("melody.txt") + " --drums " + quoted("drums.wav");
    const std::string cases[] = {
        "render " + session + " --out " + quoted("drums.wav"),
        "render " + session + " --out " + quoted("hard.wav"),
        "render " + session + " --out " + quoted("soft.txt"),
        "snapshot " + session + " --out " + quoted("hard.wav"),
        "snapshot " + session + " --out " + quoted("melody.txt"),
        "midi --notes " + quoted("melody.txt") + " --out " + quoted("soft.txt"),
        "hits " + quoted("drums.wav") + " --png " + quoted("drums.wav"),
        "hits " + quoted("drums.wav") + " --png " + quoted("hard.wav"),
    };
    for (const std::string& args : cases) {
        const Outcome r = run(args);
        EXPECT_EQ(r.status, 1) << args;
        EXPECT_EQ(lastLine(r.err), kKeepInput) << args;
    }
    EXPECT_EQ(slurp(path("drums.wav")), drums);
    EXPECT_EQ(slurp(path("melody.txt")), melody);
    EXPECT_EQ(names(dir), (std::set<std::string>{"drums.wav", "hard.wav", "melody.txt", "soft.txt"}));
}

// An output that cannot be written whole (here a file size limit, as a full disk would)
// leaves the previous file as it was and nothing beside it; the line before the message
// names the file and the system's reason. The tool is run as a user runs it, with the
// signal of the limit not ignored beforehand: it must not be killed half-way.
TEST_F(FileSafety, AnOutputIsWrittenWholeOrNotAtAll) {
    std::signal(SIGXFSZ, SIG_DFL);
    const char* limit = "ulimit -f 4; ";  // 2048 bytes
    // The limit does kill a program that does not ignore its signal (the shell says 153).
    EXPECT_EQ(runShell(std::string(limit) + "head -c 4096 /dev/zero > '" + path("probe") + "'", path("run")).status, 153);
    fs::remove(path("probe"));

    // 400 notes: every file made of them passes the limit.
    std::string notes = "100 4 4 400\n";
    for (int i = 0; i < 400; ++i)
        notes += std::to_string(i * 0.5) + " 0.5 " + std::to_string(40 + i % 48) + " 100 0 " + std::to_string(i) + " 0\n";
    std::ofstream(path("long.txt")) << notes;
    ASSERT_EQ(run("midi --notes " + quoted("long.txt") + " --out " + quoted("song.mid")).status, 0);
    fs::create_directories(path("set"));

    const struct {
        std::string args, output, message;
    } cases[] = {
        {"render --notes " + quoted("melody.txt") + " --out " + quoted("preview.wav"), "preview.wav", "No se completo el WAV."},
        {"midi --notes " + quoted("long.txt") + " --out " + quoted("phrase.mid"), "phrase.mid", "No se completo la exportacion."},
        {"cut " + quoted("song.mid") + " --from 1 --bars 50 --out " + quoted("phrase.mid"), "phrase.mid",
         "No se completo la exportacion."},
        {"propose --notes " + quoted("long.txt") + " --out " + quoted("set"), "set/original.mid",
         "No se completo la exportacion."},
    };
    for (const auto& c : cases) {
        std::ofstream(path(c.output)) << "previous file";
        const std::set<std::string> before = names(dir), inSet = names(path("set"));
        const Outcome r = runOstinaro(c.args, path("run"), limit);
        EXPECT_EQ(r.status, 1) << c.args;
        EXPECT_EQ(lastLine(r.err), c.message) << c.args;
        EXPECT_NE(r.err.find("ostinaro: cannot write '" + path(c.output) + "': File too large\n" + c.message),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(slurp(path(c.output)), "previous file") << c.args;
        EXPECT_EQ(names(dir), before) << c.args;
        EXPECT_EQ(names(path("set")), inSet) << c.args;
        fs::remove(path(c.output));
    }
}

// `propose --out` makes its folder when it is missing, not a missing folder's parents; when
// a file of the set would replace an input, the refusal says which input it protects.
TEST_F(FileSafety, ProposeMakesItsFolderAndNamesTheInputItProtects) {
    const std::string propose = "propose --notes " + quoted("melody.txt") + " --drums " + quoted("drums.wav");
    ASSERT_EQ(run(propose + " --out " + quoted("new")).status, 0);
    EXPECT_EQ(names(path("new")),
              (std::set<std::string>{"original.mid", "1-cercana.mid", "2-alternativa.mid", "3-explorar.mid"}));

    Outcome r = run(propose + " --out " + quoted("missing/new"));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "ostinaro: cannot make the folder '" + path("missing/new") +
                         "': No such file or directory\nNo se pudo guardar el MIDI.\n");
    EXPECT_FALSE(fs::exists(path("missing")));

    // The drums inside the output folder under a slot's name: the WAV is what is kept.
    fs::create_directories(path("out"));
    ASSERT_EQ(link(path("drums.wav").c_str(), path("out/2-alternativa.mid").c_str()), 0);
    r = run(propose + " --out " + quoted("out"));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "ostinaro: '" + path("out/2-alternativa.mid") + "' is the input '" + path("drums.wav") +
                         "' under another name\n" + kKeepInput + "\n");
    // The melody's MIDI file is kept with the message of a MIDI export.
    ASSERT_EQ(run("midi --notes " + quoted("melody.txt") + " --out " + quoted("melody.mid")).status, 0);
    fs::remove(path("out/2-alternativa.mid"));
    ASSERT_EQ(link(path("melody.mid").c_str(), path("out/original.mid").c_str()), 0);
    r = run("propose --melody " + quoted("melody.mid") + " --drums " + quoted("drums.wav") + " --out " + quoted("out"));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(lastLine(r.err), "Elige otro nombre para conservar el MIDI original.");
    EXPECT_EQ(names(path("out")), std::set<std::string>{"original.mid"});
    EXPECT_EQ(slurp(path("drums.wav")).substr(0, 4), "RIFF");
}

// The four files of `propose --out` form one set: when one cannot take its place, none
// of the others is replaced either.
TEST_F(FileSafety, ProposedFilesAreSavedAllOrNothing) {
    const std::string out = path("out");
    fs::create_directories(out + "/2-alternativa.mid");
    std::ofstream(out + "/2-alternativa.mid/inside") << "kept";
    std::ofstream(out + "/original.mid") << "previous original";
    const std::string propose = "propose --notes " + quoted("melody.txt") + " --drums " + quoted("drums.wav");
    const Outcome r = run(propose + " --out '" + out + "'");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(lastLine(r.err), "No se pudo finalizar el archivo MIDI.");
    EXPECT_EQ(names(out), (std::set<std::string>{"2-alternativa.mid", "original.mid"}));
    EXPECT_EQ(slurp(out + "/original.mid"), "previous original");

    fs::remove_all(out + "/2-alternativa.mid");
    ASSERT_EQ(run(propose + " --out '" + out + "'").status, 0);
    EXPECT_EQ(names(out),
              (std::set<std::string>{"original.mid", "1-cercana.mid", "2-alternativa.mid", "3-explorar.mid"}));
}

}  // namespace
