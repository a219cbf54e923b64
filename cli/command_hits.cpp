// `ostinaro hits FILE.wav [--detector D] [--sensitivity S] [--table [--tempo BPM]]`: the
// drum hits a drum import would find, and the tempos that would make the loop whole bars.
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/commands.hpp"
#include "cli/options.hpp"
#include "ensemble/drums/drum_file_hits.hpp"
#include "ensemble/parameter_table.hpp"

namespace ostinaro {

namespace {

const char* const kBandNames[] = {"low", "mid", "high"};

// The grid is built at the user's tempo, never measured: say which tempos make this loop
// 1, 2, 4 or 8 bars of 4 beats, so that the right one can be set.
void tellLoopTempos(const ensemble::DrumFileHits& found) {
    const double seconds = double(found.frames) / found.sampleRate;
    const float lowest = ensemble::kParameters[ensemble::kTempo].min;
    const float highest = ensemble::kParameters[ensemble::kTempo].max;
    char outside[64];
    std::snprintf(outside, sizeof outside, " (outside the plug-in's %g..%g)", double(lowest), double(highest));
    std::fprintf(stderr, "The loop lasts %.3f s. Set the tempo to the one that matches it:\n", seconds);
    for (const int bars : {1, 2, 4, 8}) {
        const double bpm = 4.0 * bars * 60.0 / seconds;
        std::fprintf(stderr, "  %d bar%s of 4 beats at %.2f BPM%s\n", bars, bars == 1 ? " " : "s", bpm,
                     bpm < lowest || bpm > highest ? outside : "");
    }
}

void printTable(const ensemble::DrumFileHits& found, float tempo) {
    std::printf("%zu hits in %.3f s at %u Hz; beats at %g BPM\n", found.hits.size(),
                double(found.frames) / found.sampleRate, found.sampleRate, double(tempo));
    std::printf("%9s %9s %9s  %s\n", "seconds", "beats", "strength", "band");
    for (const ensemble::Hit& h : found.hits)
        std::printf("%9.3f %9.3f %9.2f  %s\n", h.time, h.time * tempo / 60.0, double(h.strength),
                    h.band >= 0 && h.band <= 2 ? kBandNames[h.band] : "?");
}

// A detector by its number or by its name in any case, as `--param detector=N` takes it.
float parseDetector(const std::string& text) {
    const ensemble::ParameterInfo& p = ensemble::kParameters[ensemble::kDetector];
    std::string upper = text;
    for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
    for (int i = 0; i <= int(p.max - p.min); ++i)
        if (upper == p.valueNames[i]) return p.min + float(i);
    const float value = float(parseNumber("--detector", text));
    return ensemble::conformParameter(ensemble::kDetector, takeParameterValue(ensemble::kDetector, value, value,
                                                                              "--detector " + text));
}

}  // namespace

int commandHits(const Args& args) {
    std::string path;
    bool havePath = false, table = false, haveTempo = false;
    float sensitivity = ensemble::kParameters[ensemble::kSensitivity].def;
    float detector = ensemble::kParameters[ensemble::kDetector].def;
    float tempo = ensemble::kParameters[ensemble::kTempo].def;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--sensitivity" || a == "--tempo") {
            if (i + 1 >= args.size()) throw UsageError(a + " needs a number");
            const std::string& text = args[++i];
            // Taken as the plug-in takes its DETECCION and TEMPO.
            const float value = float(parseNumber(a, text));
            if (a == "--sensitivity") {
                sensitivity = takeParameterValue(ensemble::kSensitivity, value, sensitivity, a + " " + text);
            } else {
                tempo = takeParameterValue(ensemble::kTempo, value, tempo, a + " " + text);
                haveTempo = true;
            }
        } else if (a == "--detector") {
            if (i + 1 >= args.size()) throw UsageError(a + " needs BANDAS, ESPECTRAL, 0 or 1");
            detector = parseDetector(args[++i]);
        } else if (a == "--table") {
            table = true;
        } else if (a.size() > 1 && a[0] == '-') {
            throw UsageError("unknown option " + a);
        } else if (havePath) {
            throw UsageError("hits takes exactly one FILE.wav");
        } else {
            path = a;
            havePath = true;
        }
    }
    if (!havePath) throw UsageError("hits needs a FILE.wav");
    if (haveTempo && !table) throw UsageError("--tempo goes with --table");

    const ensemble::DrumFileHits found = ensemble::detectDrumWavHits(path, sensitivity, ensemble::detectorOf(detector));
    tellLoopTempos(found);
    if (table) {
        printTable(found, tempo);
        return 0;
    }
    std::printf("%u %zu %zu\n", found.sampleRate, found.frames, found.hits.size());
    for (const ensemble::Hit& h : found.hits) std::printf("%.17g %.9g %d\n", h.time, double(h.strength), int(h.band));
    return 0;
}

}  // namespace ostinaro
