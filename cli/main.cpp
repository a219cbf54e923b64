// ostinaro: the engine and the plug-in without a host.
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>

#include "cli/commands.hpp"
#include "cli/help.hpp"
#include "ensemble/files/file_replacement.hpp"

namespace {

struct Command {
    const char* name;
    int (*run)(const ostinaro::Args&);
};

const Command kCommands[] = {
    {"info", ostinaro::commandInfo},       {"notes", ostinaro::commandNotes},
    {"hits", ostinaro::commandHits},       {"propose", ostinaro::commandPropose},
    {"render", ostinaro::commandRender},   {"snapshot", ostinaro::commandSnapshot},
    {"midi", ostinaro::commandMidi},       {"tracks", ostinaro::commandTracks},
    {"cut", ostinaro::commandCut},
};

bool isHelp(const char* arg) { return std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0; }

// A write that failed is told by the file it meant to write and the system's reason, on
// the line before the message.
void tellFailedWrite(const std::exception& e) {
    const auto* failed = dynamic_cast<const ensemble::ReplacementError*>(&e);
    if (failed == nullptr) return;
    std::fprintf(stderr, "ostinaro: cannot write '%s'%s%s\n", failed->path.c_str(), failed->systemError != 0 ? ": " : "",
                 failed->systemError != 0 ? std::strerror(failed->systemError) : "");
}

int printHelp(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Numbers are written and read with '.' as decimal point whatever the user's locale.
    std::setlocale(LC_ALL, "C");
    std::locale::global(std::locale::classic());
    // A file size limit would otherwise kill the tool in the middle of a write, leaving its
    // temporary file behind; ignored, the write fails like any other and is cleaned up.
    std::signal(SIGXFSZ, SIG_IGN);
    if (argc < 2) {
        std::fputs(ostinaro::overviewHelp().c_str(), stderr);
        return 2;
    }
    if (isHelp(argv[1])) return printHelp(ostinaro::overviewHelp());
    if (std::strcmp(argv[1], "--version") == 0) return printHelp(ostinaro::versionText());
    if (std::strcmp(argv[1], "help") == 0) {
        if (argc == 2) return printHelp(ostinaro::overviewHelp());
        const std::string text = ostinaro::commandHelp(argv[2]);
        if (!text.empty() && argc == 3) return printHelp(text);
        std::fprintf(stderr, "ostinaro help: no command '%s'\n\n%s", argv[2], ostinaro::overviewHelp().c_str());
        return 2;
    }
    for (const Command& c : kCommands) {
        if (std::strcmp(argv[1], c.name) != 0) continue;
        // Asking for help anywhere on a command's line shows its text instead of running it.
        for (int i = 2; i < argc; ++i)
            if (isHelp(argv[i])) return printHelp(ostinaro::commandHelp(c.name));
        try {
            const ostinaro::Args args(argv + 2, argv + argc);
            ostinaro::drawPicturesInTheEditorProgram(c.name, args);
            return c.run(args);
        } catch (const ostinaro::UsageError& e) {
            std::fprintf(stderr, "ostinaro %s: %s\n%s(ostinaro %s --help tells more)\n", c.name, e.what(),
                         ostinaro::commandSynopsis(c.name).c_str(), c.name);
            return 2;
        } catch (const std::exception& e) {
            tellFailedWrite(e);
            std::fprintf(stderr, "%s\n", e.what());
            return 1;
        }
    }
    std::fprintf(stderr, "ostinaro: unknown command '%s'\n\n%s", argv[1], ostinaro::overviewHelp().c_str());
    return 2;
}
