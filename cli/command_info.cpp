// `ostinaro info`: what a host sees of the plug-in, through the real plug-in object.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "cli/commands.hpp"
#include "cli/help.hpp"
#include "host/offline_host.hpp"

namespace ostinaro {

namespace {
// Prints what an OfflineHost reports of the plug-in: its identity, a table of parameters, its
// programs and its states. The list of formats that follows does not come from the host: it is
// worked out from the folder this program runs in, by testing for fixed file names on disk. The
// installed layout is tried first, and the build folder is listed only when that does not match.
std::string hintLetters(uint32_t hints) {
    std::string s;
    // These letters must agree with the legend commandInfo prints under the table. A parameter can
    // carry several, such as "AI", or none, which leaves its column blank.
    if (hints & DISTRHO::kParameterIsAutomatable) s += 'A';
    if (hints & DISTRHO::kParameterIsInteger) s += 'I';
    if (hints & DISTRHO::kParameterIsBoolean) s += 'B';
    if (hints & DISTRHO::kParameterIsOutput) s += 'O';
    return s;
}
// The build puts every format of the plug-in in one folder, beside this program;
// `cmake --install` and the package put this program in PREFIX/bin and each format in
// PREFIX/<installed>.
struct Format {
    const char* name;
    const char* file;
    const char* use;        // where a user's hosts look for it
    const char* installed;  // its folder under the installation prefix
};
// `file` is looked up directly in the build folder, or under the prefix and `installed`. A name
// that no longer matches what the build produces raises no error; the format is just shown as
// missing.
const Format kFormats[] = {
    {"VST3", "TrevolaOstinaro.vst3", "install in ~/.vst3", "lib/vst3"},
    {"LV2", "TrevolaOstinaro.lv2", "install in ~/.lv2", "lib/lv2"},
    {"CLAP", "TrevolaOstinaro.clap", "install in ~/.clap", "lib/clap"},
    {"JACK", "TrevolaOstinaro", "a program of its own: install on the PATH (~/.local/bin)", "bin"},
};

// True for files and folders alike. Any failure of stat counts as absent, including a dangling
// link or a folder that may not be searched.
bool exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

std::string programFolder() {
    char path[4096];
    // readlink does not terminate the text it writes, so the string is built from the returned
    // length.
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    // If the link cannot be read, the formats are looked for in the current directory.
    if (n <= 0) return ".";
    const std::string self(path, size_t(n));
    return self.substr(0, self.rfind('/'));
}

// An installed program: in PREFIX/bin, with the LV2 bundle in PREFIX/lib/lv2.
bool printInstalledFormats(const std::string& folder) {
    const size_t slash = folder.rfind('/');
    // The npos test must come first, for the fallback folder "." has no slash and compare would
    // throw on that position.
    if (slash == std::string::npos || folder.compare(slash, std::string::npos, "/bin") != 0) return false;
    const std::string prefix = folder.substr(0, slash);
    // The name "bin" alone is not enough, since a build folder can be called that too; the bundle
    // under lib/lv2 settles it.
    if (!exists(prefix + "/lib/lv2/TrevolaOstinaro.lv2")) return false;
    // For a program in /bin the prefix is empty and shown as "/"; the paths below still come out
    // right because each adds its own slash.
    std::printf("\nformats, installed under %s:\n", prefix.empty() ? "/" : prefix.c_str());
    for (const Format& f : kFormats) {
        const std::string path = prefix + "/" + f.installed + "/" + f.file;
        std::printf("  %-5s %-40s %s\n", f.name, path.c_str(), exists(path) ? "installed" : "not installed");
    }
    return true;
}

void printFormats() {
    const std::string folder = programFolder();
    if (printInstalledFormats(folder)) return;
    std::printf("\nformats, in %s:\n", folder.c_str());
    for (const Format& f : kFormats) {
        const bool built = exists(folder + "/" + f.file);
        std::printf("  %-5s %-21s %-10s %s\n", f.name, f.file, built ? "built" : "not built", f.use);
    }
}
}  // namespace

int commandInfo(const Args& args) {
    if (!args.empty()) throw UsageError("info takes no arguments");
    trevola::OfflineHost host;
    // Major sits above bit 16, with one byte each for minor and micro: 0x010203 prints as 1.2.3.
    const uint32_t v = host.version();
    // Printed as four characters, highest byte first, so 0x41424344 shows as 'ABCD'.
    const int64_t id = host.uniqueId();
    std::printf("%s (%s) by %s, version %u.%u.%u, id '%c%c%c%c'\n", host.name().c_str(),
                host.label().c_str(), host.maker().c_str(), v >> 16, (v >> 8) & 0xff, v & 0xff,
                int(id >> 24 & 0xff), int(id >> 16 & 0xff), int(id >> 8 & 0xff), int(id & 0xff));
    std::printf("audio outputs %u, MIDI input, %u parameters, %u programs, %u states\n\n",
                host.audioOutputCount(), host.parameterCount(), host.programCount(), host.stateCount());
    std::printf("%-5s %-20s %-12s %-6s %8s %8s %8s  %-5s %s\n", "index", "name", "symbol", "unit", "min",
                "max", "default", "hints", "values");
    // hintLetters returns a temporary that lives until the printf statement ends, so its c_str()
    // must not be kept beyond the call.
    for (uint32_t i = 0; i < host.parameterCount(); ++i) {
        const DISTRHO::ParameterRanges r = host.parameterRanges(i);
        std::printf("%-5u %-20s %-12s %-6s %8g %8g %8g  %-5s %s\n", i, host.parameterName(i).c_str(),
                    host.parameterSymbol(i).c_str(), host.parameterUnit(i).c_str(), r.min, r.max, r.def,
                    hintLetters(host.parameterHints(i)).c_str(), valueList(i).c_str());
    }
    std::printf("\nhints: A automatable, I whole numbers, B switch (0 off, 1 on), O output (shown, not set)\n");
    std::printf("\ndetector: BANDAS (the default) for synthetic or programmed loops with dry hits;\n"
                "  ESPECTRAL for recorded or sample-based kits: on loops sequenced from a recorded\n"
                "  kit BANDAS found all 128 hits but added 129 false ones in the decays of snares,\n"
                "  toms and cymbals, ESPECTRAL found all 128 with 3 false ones.\n"
                "  `ostinaro hits FILE.wav --png OUT.png --detector D` shows what each one finds.\n");
    std::printf("\nprograms:");
    for (uint32_t i = 0; i < host.programCount(); ++i) std::printf(" %u \"%s\"", i, host.programName(i).c_str());
    std::printf("\nstates:");
    for (uint32_t i = 0; i < host.stateCount(); ++i) std::printf(" \"%s\"", host.stateKey(i).c_str());
    std::printf("\n");
    printFormats();
    return 0;
}

}  // namespace ostinaro
