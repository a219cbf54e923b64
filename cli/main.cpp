// ostinaro: the engine and the plug-in without a host.
#include <clocale>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>

#include "cli/commands.hpp"

namespace {

struct Command {
    const char* name;
    int (*run)(const ostinaro::Args&);
    const char* usage;
};

const Command kCommands[] = {
    {"info", ostinaro::commandInfo, "info                      the plug-in's identity, parameters, programs and states"},
    {"notes", ostinaro::commandNotes, "notes FILE.mid            the melody of a MIDI file as a notes text and its NOTICE line"},
    {"hits", ostinaro::commandHits, "hits FILE.wav [--sensitivity S]   the drum hits of a WAV file (S default 55)"},
    {"render", ostinaro::commandRender,
     "render (--notes TEXTFILE | --melody FILE.mid) [--drums FILE.wav] [--param SYMBOL=VALUE]... [--locks \"ID ...\"]\n"
     "         [--variation K] [--sample-rate SR] [--block FRAMES] --out FILE.wav   a preview through the plug-in"},
    {"propose", ostinaro::commandPropose,
     "propose (--notes TEXTFILE | --melody FILE.mid) [--drums FILE.wav] [--param SYMBOL=VALUE]... [--locks \"ID ...\"]\n"
     "         [--out DIR]   the original and three proposals as notes texts, and with --out as MIDI files"},
    {"midi", ostinaro::commandMidi, "midi --notes TEXTFILE [--mode M] --out FILE.mid   a notes text written as a MIDI file"},
    {"snapshot", ostinaro::commandSnapshot,
     "snapshot (--notes TEXTFILE | --melody FILE.mid) [--drums FILE.wav] [--param SYMBOL=VALUE]... [--locks \"ID ...\"]\n"
     "         [--variation K] --out FILE.png   the editor drawn for them, as a picture"},
};

void printUsage() {
    std::fputs("usage: ostinaro COMMAND [ARGS]\n\ncommands:\n", stderr);
    for (const Command& c : kCommands) std::fprintf(stderr, "  %s\n", c.usage);
}

}  // namespace

int main(int argc, char** argv) {
    // Numbers are written and read with '.' as decimal point whatever the user's locale.
    std::setlocale(LC_ALL, "C");
    std::locale::global(std::locale::classic());
    if (argc < 2) {
        printUsage();
        return 2;
    }
    for (const Command& c : kCommands) {
        if (std::strcmp(argv[1], c.name) != 0) continue;
        try {
            return c.run(ostinaro::Args(argv + 2, argv + argc));
        } catch (const ostinaro::UsageError& e) {
            std::fprintf(stderr, "ostinaro %s: %s\n", c.name, e.what());
            printUsage();
            return 2;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
            return 1;
        }
    }
    std::fprintf(stderr, "ostinaro: unknown command '%s'\n", argv[1]);
    printUsage();
    return 2;
}
