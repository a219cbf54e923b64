// Help on every command, and `ostinaro info` naming values and units.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "ostinaro_runner.hpp"
#include "plugin/version.hpp"

namespace {

using namespace ostinaro::testing;

Outcome run(const std::string& args) {
    return runOstinaro(args, ::testing::TempDir() + "help_command_test_" + std::to_string(getpid()));
}

const char* const kCommands[] = {"info", "notes", "hits", "propose", "render", "snapshot", "midi", "tracks", "cut"};

// Asking for help is no mistake: the text goes to standard output and the status is 0,
// whatever else stands on the line (even a line that would be a usage error).
TEST(Help, EveryWayOfAskingPrintsTheTextAndSucceeds) {
    for (const char* args : {"--help", "-h", "help"}) {
        const Outcome r = run(args);
        EXPECT_EQ(r.status, 0) << args;
        EXPECT_EQ(r.err, "") << args;
        for (const char* command : kCommands)
            EXPECT_NE(r.out.find(std::string("\n  ") + command + " "), std::string::npos) << args << " " << command;
    }
    for (const std::string command : kCommands) {
        const std::string usage = "usage: ostinaro " + command;
        for (const std::string& args : {command + " --help", "help " + command, command + " a.mid --bogus 1 -h"}) {
            const Outcome r = run(args);
            EXPECT_EQ(r.status, 0) << args;
            EXPECT_EQ(r.err, "") << args;
            EXPECT_EQ(r.out.substr(0, usage.size()), usage) << args;
        }
    }
}

// Each text names the options of its command and the values they take.
TEST(Help, TextsNameOptionsAndValues) {
    struct Case {
        const char* command;
        std::vector<const char*> mentions;
    } cases[] = {
        {"hits", {"--sensitivity S", "0..100", "--table", "--tempo BPM", "1, 2, 4 and 8 bars"}},
        {"propose", {"--notes", "--melody", "--drums", "--locks", "--out DIR", "strength     0..100 %",
                     "0 Seguir, 1 Responder, 2 Sincopar", "0 1/32, 1 1/16, 2 1/8, 3 1/4", "tempo        30..240 BPM"}},
        {"render", {"--variation K", "--sample-rate SR", "--block FRAMES", "0 Piano guia, 1 Pluck, 2 Seno suave"}},
        {"midi", {"--mode M", "0 all notes", "2 only marked"}},
        {"cut", {"--from BAR", "--bars N", "--track T", "counted from 1", "counted from 0"}},
    };
    for (const Case& c : cases) {
        const Outcome r = run(std::string(c.command) + " --help");
        for (const char* m : c.mentions) EXPECT_NE(r.out.find(m), std::string::npos) << c.command << ": " << m;
    }
    // Outputs are shown by the plug-in, never set, so they are not offered.
    EXPECT_EQ(run("propose --help").out.find("outpeak"), std::string::npos);
}

// The version is the project's, the one the plug-in reports to hosts.
TEST(Help, VersionIsTheProjects) {
    const Outcome r = run("--version");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, std::string("ostinaro ") + trevola::kVersion + "\n");
    EXPECT_NE(run("--help").out.find("--version"), std::string::npos);
}

TEST(Help, MistakesStillExitTwoOnStandardError) {
    for (const char* args : {"", "bogus", "help bogus", "hits", "propose --bogus 1"}) {
        const Outcome r = run(args);
        EXPECT_EQ(r.status, 2) << args;
        EXPECT_EQ(r.out, "") << args;
        EXPECT_NE(r.err.find("usage: ostinaro"), std::string::npos) << args;
    }
}

TEST(Info, NamesEnumeratedValuesAndUnits) {
    const Outcome r = run("info");
    ASSERT_EQ(r.status, 0) << r.err;
    auto line = [&](const std::string& symbol) {
        const size_t at = r.out.find(" " + symbol + " ");
        return at == std::string::npos ? std::string() : r.out.substr(at, r.out.find('\n', at) - at);
    };
    struct Case {
        const char* symbol;
        const char* shows;
    } cases[] = {
        {"mode", "0 Seguir, 1 Responder, 2 Sincopar"},
        {"bars", "0 AUTO, 1 1 COMPAS, 2 2 COMPASES, 3 4 COMPASES, 4 8 COMPASES"},
        {"maxshift", "0 1/32, 1 1/16, 2 1/8, 3 1/4"},
        {"sound", "0 Piano guia, 1 Pluck, 2 Seno suave"},
        {"variation", "0 ORIGINAL, 1 1 / CERCANA, 2 2 / ALTERNATIVA, 3 3 / EXPLORAR"},
        {"gate", "0 off, 1 on"},
        {"tempo", "BPM"},
        {"strength", "%"},
        {"humanize", "ms"},
        {"level", "dB"},
        {"offset", "beats"},
    };
    for (const Case& c : cases) EXPECT_NE(line(c.symbol).find(c.shows), std::string::npos) << line(c.symbol);
}

// The first try the overview suggests works as printed, from a fresh checkout's top folder
// (here a folder of the test's own that holds the examples), where no output folder exists.
TEST(Help, TheFirstTryWorksAsPrinted) {
    const std::string overview = run("--help").out;
    const size_t at = overview.find("A first try: ");
    ASSERT_NE(at, std::string::npos) << overview;
    std::vector<std::string> commands;
    for (size_t from = overview.find("ostinaro ", at); from != std::string::npos; from = overview.find("ostinaro ", from)) {
        const size_t end = overview.find_first_of(",\n", from);
        commands.push_back(overview.substr(from + 9, end - from - 9));
        from = end;
    }
    ASSERT_EQ(commands.size(), 2u) << overview;
    const std::string top = ::testing::TempDir() + "first_try_" + std::to_string(getpid());
    ASSERT_EQ(std::system(("rm -rf '" + top + "' && mkdir -p '" + top + "' && ln -s '" + TREVOLA_SOURCE_DIR +
                           "/examples' '" + top + "/examples'").c_str()),
              0);
    for (const std::string& command : commands) {
        const Outcome r = runShell("cd '" + top + "' && '" + TREVOLA_BINARY_DIR + "/bin/ostinaro' " + command,
                                   top + "/../first_try_run");
        EXPECT_EQ(r.status, 0) << command << "\n" << r.err;
    }
    EXPECT_EQ(std::system(("test -s '" + top + "/out/3-explorar.mid'").c_str()), 0);
    std::system(("rm -rf '" + top + "'").c_str());
}

}  // namespace
