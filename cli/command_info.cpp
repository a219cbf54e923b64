// `ostinaro info`: what a host sees of the plug-in, through the real plug-in object.
#include <cstdio>

#include "cli/commands.hpp"
#include "cli/offline_host.hpp"

namespace ostinaro {

namespace {
std::string hintLetters(uint32_t hints) {
    std::string s;
    if (hints & DISTRHO::kParameterIsAutomatable) s += 'A';
    if (hints & DISTRHO::kParameterIsInteger) s += 'I';
    if (hints & DISTRHO::kParameterIsBoolean) s += 'B';
    if (hints & DISTRHO::kParameterIsOutput) s += 'O';
    return s;
}
}  // namespace

int commandInfo(const Args& args) {
    if (!args.empty()) throw UsageError("info takes no arguments");
    trevola::OfflineHost host;
    const uint32_t v = host.version();
    const int64_t id = host.uniqueId();
    std::printf("%s (%s) by %s, version %u.%u.%u, id '%c%c%c%c'\n", host.name().c_str(),
                host.label().c_str(), host.maker().c_str(), v >> 16, (v >> 8) & 0xff, v & 0xff,
                int(id >> 24 & 0xff), int(id >> 16 & 0xff), int(id >> 8 & 0xff), int(id & 0xff));
    std::printf("audio outputs %u, MIDI input, %u parameters, %u programs, %u states\n\n",
                host.audioOutputCount(), host.parameterCount(), host.programCount(), host.stateCount());
    std::printf("%-5s %-20s %-12s %-6s %8s %8s %8s  %s\n", "index", "name", "symbol", "unit", "min",
                "max", "default", "hints");
    for (uint32_t i = 0; i < host.parameterCount(); ++i) {
        const DISTRHO::ParameterRanges r = host.parameterRanges(i);
        std::printf("%-5u %-20s %-12s %-6s %8g %8g %8g  %s\n", i, host.parameterName(i).c_str(),
                    host.parameterSymbol(i).c_str(), host.parameterUnit(i).c_str(), r.min, r.max, r.def,
                    hintLetters(host.parameterHints(i)).c_str());
    }
    std::printf("\nprograms:");
    for (uint32_t i = 0; i < host.programCount(); ++i) std::printf(" %u \"%s\"", i, host.programName(i).c_str());
    std::printf("\nstates:");
    for (uint32_t i = 0; i < host.stateCount(); ++i) std::printf(" \"%s\"", host.stateKey(i).c_str());
    std::printf("\n");
    return 0;
}

}  // namespace ostinaro
