// `ostinaro hits FILE.wav [--detector D] [--sensitivity S] [--param SYMBOL=VALUE]...
// [--hit-edits FILE] [--table] [--png OUT.png] [--tempo BPM] [--suggest]`: the drum hits a
// drum import would find, as the musician corrected them, and the tempos that would make the
// loop whole bars; as a table, or as a picture of the loop with its hits and beats; and with
// --suggest the detector and DETECCION the plug-in suggests for the loop.
#include <cctype>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "cli/commands.hpp"
#include "cli/hit_edits_file.hpp"
#include "cli/hits_picture.hpp"
#include "cli/options.hpp"
#include "host/png_writer.hpp"
#include "ensemble/drums/drum_file_hits.hpp"
#include "ensemble/drums/hit_edits.hpp"
#include "ensemble/drums/hit_suggestion.hpp"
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

// The tempo that makes the loop whole bars (1, 2, 4 or 8 of 4 beats) nearest to 120 BPM
// within the plug-in's range, for a grid when none is given.
float hintedTempo(double seconds) {
    const double lowest = ensemble::kParameters[ensemble::kTempo].min;
    const double highest = ensemble::kParameters[ensemble::kTempo].max;
    double best = 0.0;
    for (const int bars : {1, 2, 4, 8}) {
        const double bpm = 4.0 * bars * 60.0 / seconds;
        if (bpm < lowest || bpm > highest) continue;
        if (best == 0.0 || std::fabs(std::log(bpm / 120.0)) < std::fabs(std::log(best / 120.0))) best = bpm;
    }
    return float(best);
}

void printTable(const ensemble::DrumFileHits& found, float tempo) {
    std::printf("%zu hits in %.3f s at %u Hz; beats at %g BPM\n", found.hits.size(),
                double(found.frames) / found.sampleRate, found.sampleRate, double(tempo));
    std::printf("%9s %9s %9s  %s\n", "seconds", "beats", "strength", "band");
    for (const ensemble::Hit& h : found.hits)
        std::printf("%9.3f %9.3f %9.2f  %s\n", h.time, h.time * tempo / 60.0, double(h.strength),
                    h.band >= 0 && h.band <= 2 ? kBandNames[h.band] : "?");
}

// The plug-in's suggestion, in the words --detector and --sensitivity take.
void printSuggestion(const ensemble::HitSuggestion& s) {
    if (s.detector < 0) {
        std::printf("suggested: none (no setting finds hits in this loop)\n");
        return;
    }
    std::printf("suggested: --detector %s --sensitivity %g (%.3f of the intervals between its hits keep the "
                "loop's pulse)\n",
                ensemble::parameterValueName(ensemble::kDetector, float(s.detector)), double(s.sensitivity), s.figure);
}

// A detector by its number or by its name in any case, as `--param detector=N` takes it.
float parseDetector(const std::string& text) {
    const ensemble::ParameterInfo& p = ensemble::kParameters[ensemble::kDetector];
    std::string upper = text;
    for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
    for (int i = 0; i <= int(p.max - p.min); ++i)
        if (upper == p.valueNames[i]) return p.min + float(i);
    const float value = float(parseNumber("--detector", text));
    return takeParameterValue(ensemble::kDetector, value, p.def, "--detector " + text);
}

}  // namespace

int commandHits(const Args& args) {
    std::string path;
    bool havePath = false, table = false, haveTempo = false, suggest = false;
    std::string pngPath, editsPath;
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
            if (i + 1 >= args.size()) throw UsageError(a + " needs BANDAS, ESPECTRAL, GRABACION, 0, 1 or 2");
            detector = parseDetector(args[++i]);
        } else if (a == "--param") {
            // As propose and render take it: the parameters the hits depend on (the
            // detector, DETECCION) and the tempo of --table's beats and --png's grid are
            // used; any other is checked and changes nothing here.
            if (i + 1 >= args.size()) throw UsageError(a + " needs SYMBOL=VALUE");
            const std::string& text = args[++i];
            const std::pair<uint32_t, float> p = parseParameterAssignment(text);
            const ensemble::ParameterInfo& info = ensemble::kParameters[p.first];
            if (!info.output && std::isfinite(p.second)) {
                const float taken = ensemble::conformParameter(p.first, p.second);
                if (p.first == ensemble::kDetector) detector = taken;
                if (p.first == ensemble::kSensitivity) sensitivity = taken;
                if (p.first == ensemble::kTempo) tempo = taken;
            }
        } else if (a == "--hit-edits") {
            if (i + 1 >= args.size()) throw UsageError(a + " needs a file name");
            editsPath = args[++i];
        } else if (a == "--png") {
            if (i + 1 >= args.size()) throw UsageError(a + " needs a file name");
            pngPath = args[++i];
        } else if (a == "--table") {
            table = true;
        } else if (a == "--suggest") {
            suggest = true;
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
    if (haveTempo && !table && pngPath.empty()) throw UsageError("--tempo goes with --table or --png");
    if (!pngPath.empty()) {
        refuseInputAsOutput(pngPath, {path});
        if (!editsPath.empty()) refuseInputAsOutput(pngPath, {editsPath});
    }
    // Refused before the loop is read, as a bad value is before any work.
    const ensemble::HitEdits edits = editsPath.empty() ? ensemble::HitEdits() : readHitEditsFile(editsPath);

    ensemble::DrumFileHits found;
    ensemble::Audio audio;  // kept for the picture and for the band of an added hit
    // An added hit's band is read from the audio.
    if (pngPath.empty() && edits.empty() && !suggest) {
        found = ensemble::detectDrumWavHits(path, sensitivity, ensemble::detectorOf(detector));
    } else {
        ensemble::DrumImport read = ensemble::importDrumWav(path, sensitivity, ensemble::detectorOf(detector));
        found.sampleRate = read.audio.sampleRate;
        found.frames = read.audio.frames();
        found.hits = std::move(read.hits);
        audio = std::move(read.audio);
        found.hits = ensemble::applyHitEdits(found.hits, edits, audio);
    }
    tellLoopTempos(found);
    if (!pngPath.empty()) {
        const double seconds = double(found.frames) / found.sampleRate;
        const float gridTempo = haveTempo ? tempo : hintedTempo(seconds);
        trevola::writePng(hitsPicture(audio, found.hits, gridTempo), pngPath);
        std::fprintf(stderr, "Wrote %s: %zu hits (%s), line length = strength; bands low %s, mid %s, high %s; ",
                     pngPath.c_str(), found.hits.size(),
                     ensemble::parameterValueName(ensemble::kDetector, detector), kBandColourNames[0],
                     kBandColourNames[1], kBandColourNames[2]);
        if (gridTempo > 0)
            std::fprintf(stderr, "beats at %g BPM%s\n", double(gridTempo), haveTempo ? "" : " (set another with --tempo)");
        else
            std::fprintf(stderr, "no beat grid (give --tempo)\n");
    }
    if (table) {
        printTable(found, tempo);
    } else {
        std::printf("%u %zu %zu\n", found.sampleRate, found.frames, found.hits.size());
        for (const ensemble::Hit& h : found.hits)
            std::printf("%.17g %.9g %d\n", h.time, double(h.strength), int(h.band));
    }
    if (suggest) printSuggestion(ensemble::suggestHitSetting(audio));
    return 0;
}

}  // namespace ostinaro
