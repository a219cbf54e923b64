// hit_corpus_report [--write DIR] [--kit DIR]: how well each hit detector finds the hits
// of drum loops whose true hits are known (tests/drum_corpus.hpp). Per loop and in
// total, for BANDAS, ESPECTRAL and GRABACION at the default DETECCION:
//   true    true hits found: a detected hit within 30 ms of it (each pairs at most once)
//   false   detected hits paired with no true hit, and their share of all detected hits
//   near    of the note starts that the three proposals moved (Conectar ritmo 100 %,
//           Conservar idea 0 %, Humanizar 0 ms, the other parameters at their defaults;
//           a melody off the grid), the share that lands within 10 ms of a true hit. The
//           first two proposals move a note only part of the way to its target, so
//           even perfect hits leave this well below 100 %: compare the detectors.
// Then the totals once more with every loop at 88.2 kHz, which the spectral detector
// analyses at half rate.
// Last, real drum recordings with every stroke annotated by hand (scripts/drum-recordings
// puts them in $TREVOLA_DRUM_RECORDINGS or build/drum-recordings; skipped with a note
// without them), strokes closer than 30 ms counted as one onset: per recording the
// precision (detected hits that are true), recall (true hits found) and F-measure at
// 30 ms of each detector at DETECCION 55, and of ESPECTRAL at the DETECCION (0..100 by
// 5) that gives it the best F over all of them; then per recording the setting suggested
// from the recording alone (ensemble/drums/hit_suggestion) and its F beside the best any
// detector reaches there at any DETECCION. A report, not a test: it prints figures and
// fails only when it cannot run.
// --write DIR also writes each loop as DIR/NAME.wav and its true hits as DIR/NAME.txt.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "tests/drum_corpus.hpp"
#include "ensemble/drums/hit_detectors.hpp"
#include "ensemble/drums/hit_suggestion.hpp"
#include "ensemble/parameter_table.hpp"
#include "ensemble/proposals/proposal_set.hpp"

namespace {

struct Tally {
    size_t truth = 0, found = 0, detected = 0, moved = 0, near = 0;
    double errorSum = 0;  // seconds, of the paired hits
    void add(const Tally& t) {
        truth += t.truth;
        found += t.found;
        detected += t.detected;
        moved += t.moved;
        near += t.near;
        errorSum += t.errorSum;
    }
};

// Pairs detected and true hits in time order, each at most once, within `reach` seconds.
size_t pairHits(const std::vector<double>& truth, const std::vector<ensemble::Hit>& hits, double reach,
                double& errorSum) {
    std::vector<bool> used(hits.size(), false);
    size_t found = 0;
    for (double t : truth) {
        size_t best = hits.size();
        for (size_t i = 0; i < hits.size(); ++i)
            if (!used[i] && std::fabs(hits[i].time - t) <= reach &&
                (best == hits.size() || std::fabs(hits[i].time - t) < std::fabs(hits[best].time - t)))
                best = i;
        if (best == hits.size()) continue;
        used[best] = true;
        errorSum += std::fabs(hits[best].time - t);
        ++found;
    }
    return found;
}

// A melody of 32 notes over two turns of the loop, off the sixteenth grid.
ensemble::Phrase melodyFor(const drumcorpus::Loop& loop) {
    ensemble::Phrase phrase;
    phrase.tempo = loop.tempo;
    uint32_t seed = 99;
    const double beats = 2.0 * 4 * loop.bars;
    for (uint32_t i = 0; i < 32; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const double start = std::floor((beats - 0.5) * double(seed >> 8) / double(1u << 24) * 960.0) / 960.0;
        phrase.notes.push_back(ensemble::Note{start, 0.2, 60 + int32_t(i % 12), 90, 0, i, 0});
    }
    std::sort(phrase.notes.begin(), phrase.notes.end(),
              [](const ensemble::Note& a, const ensemble::Note& b) { return a.start < b.start; });
    return phrase;
}

void countMoves(const drumcorpus::Loop& loop, const std::vector<ensemble::Hit>& hits, Tally& t) {
    ensemble::Settings s = ensemble::defaultSettings();
    s.values[ensemble::kTempo] = float(loop.tempo);
    s.values[ensemble::kStrength] = 100.0f;
    s.values[ensemble::kPreserve] = 0.0f;
    s.values[ensemble::kHumanize] = 0.0f;
    s.values[ensemble::kBars] = loop.bars == 1 ? 1.0f : loop.bars == 2 ? 2.0f : loop.bars == 4 ? 3.0f : 4.0f;
    ensemble::DrumLoop drums;
    drums.audio = std::make_shared<const ensemble::Audio>(loop.audio);
    drums.hits = hits;
    const ensemble::Phrase melody = melodyFor(loop);
    const ensemble::ProposalSet set = ensemble::buildProposalSet(melody, s, drums);
    const double loopSeconds = loop.bars * 4 * 60.0 / loop.tempo;
    for (int slot = 1; slot < ensemble::kSlotCount; ++slot)
        for (const ensemble::Note& n : set.phrases[size_t(slot)].notes) {
            const auto original = std::find_if(melody.notes.begin(), melody.notes.end(),
                                               [&](const ensemble::Note& m) { return m.id == n.id; });
            if (original == melody.notes.end() || std::fabs(original->start - n.start) < 1e-9) continue;
            ++t.moved;
            const double at = std::fmod(n.start * 60.0 / loop.tempo, loopSeconds);
            double nearest = 1e9;
            for (double h : loop.hits)
                for (double turn : {-loopSeconds, 0.0, loopSeconds}) nearest = std::min(nearest, std::fabs(at - h - turn));
            if (nearest <= 0.010) ++t.near;
        }
}

Tally measure(const drumcorpus::Loop& loop, ensemble::Detector detector, std::string& failure) {
    Tally t;
    t.truth = loop.hits.size();
    std::vector<ensemble::Hit> hits;
    try {
        hits = ensemble::detectHitsWith(loop.audio, detector, ensemble::kParameters[ensemble::kSensitivity].def);
    } catch (const std::exception& e) {
        failure = e.what();
        return t;
    }
    t.detected = hits.size();
    t.found = pairHits(loop.hits, hits, 0.030, t.errorSum);
    countMoves(loop, hits, t);
    return t;
}

struct Score {
    size_t truth = 0, found = 0, detected = 0;
    double precision() const { return detected ? double(found) / double(detected) : 0.0; }
    double recall() const { return truth ? double(found) / double(truth) : 0.0; }
    double f() const {
        const double p = precision(), r = recall();
        return p + r > 0 ? 2 * p * r / (p + r) : 0.0;
    }
    void add(const Score& s) {
        truth += s.truth;
        found += s.found;
        detected += s.detected;
    }
};

Score scoreOf(const drumcorpus::Loop& loop, ensemble::Detector detector, float sensitivity) {
    Score s;
    s.truth = loop.hits.size();
    try {
        const std::vector<ensemble::Hit> hits = ensemble::detectHitsWith(loop.audio, detector, sensitivity);
        double errorSum = 0;
        s.detected = hits.size();
        s.found = pairHits(loop.hits, hits, 0.030, errorSum);
    } catch (const std::exception&) {
    }
    return s;
}

// The real recordings' table: one row per recording, precision / recall / F per column.
void reportRecordings(const std::string& dir) {
    const std::vector<drumcorpus::Loop> recordings = drumcorpus::realRecordings(dir);
    if (recordings.empty()) {
        std::printf("\nreal recordings: none (run scripts/drum-recordings DIR and set TREVOLA_DRUM_RECORDINGS=DIR)\n");
        return;
    }
    // ESPECTRAL's best DETECCION over all the recordings together.
    float best = 55.0f;
    double bestF = -1.0;
    for (int sensitivity = 0; sensitivity <= 100; sensitivity += 5) {
        Score total;
        for (const drumcorpus::Loop& l : recordings)
            total.add(scoreOf(l, ensemble::Detector::spectral, float(sensitivity)));
        if (total.f() > bestF) {
            bestF = total.f();
            best = float(sensitivity);
        }
    }
    struct Column {
        ensemble::Detector detector;
        float sensitivity;
        std::string name;
    };
    char espectralBest[32];
    std::snprintf(espectralBest, sizeof espectralBest, "ESPECTRAL %g", double(best));
    const std::vector<Column> columns = {{ensemble::Detector::bands, 55.0f, "BANDAS 55"},
                                         {ensemble::Detector::spectral, 55.0f, "ESPECTRAL 55"},
                                         {ensemble::Detector::spectral, best, espectralBest},
                                         {ensemble::Detector::recording, 55.0f, "GRABACION 55"}};
    std::printf("\nreal recordings (%s), precision / recall / F within 30 ms:\n%-12s %6s", dir.c_str(), "recording",
                "onsets");
    for (const Column& c : columns) std::printf("  %-20s", c.name.c_str());
    std::printf("\n");
    std::vector<Score> totals(columns.size());
    std::vector<double> lowest(columns.size(), 1.0);
    for (const drumcorpus::Loop& l : recordings) {
        std::printf("%-12s %6zu", l.name.c_str(), l.hits.size());
        for (size_t c = 0; c < columns.size(); ++c) {
            const Score s = scoreOf(l, columns[c].detector, columns[c].sensitivity);
            totals[c].add(s);
            lowest[c] = std::min(lowest[c], s.f());
            std::printf("  %.3f %.3f %.3f     ", s.precision(), s.recall(), s.f());
        }
        std::printf("\n");
    }
    std::printf("%-12s %6zu", "TOTAL", totals[0].truth);
    for (const Score& s : totals) std::printf("  %.3f %.3f %.3f     ", s.precision(), s.recall(), s.f());
    std::printf("\n%-12s %6s", "lowest F", "");
    for (double f : lowest) std::printf("  %17.3f   ", f);
    std::printf("\n");
    // The setting suggested from each recording alone, beside the best any detector
    // reaches at any DETECCION (0..100 by 5) on that recording.
    std::printf("\nsuggested setting (ensemble/drums/hit_suggestion) beside each recording's best, F within 30 ms:\n");
    std::printf("%-12s %-16s %6s %6s  %-16s %6s  %s\n", "recording", "suggested", "pulse", "F", "best", "F", "within 0.02");
    const char* const detectorNames[] = {"BANDAS", "ESPECTRAL", "GRABACION"};
    size_t near = 0;
    for (const drumcorpus::Loop& l : recordings) {
        double bestF = -1.0;
        int bestDetector = 0, bestSensitivity = 0;
        for (int d = 0; d < 3; ++d)
            for (int sensitivity = 0; sensitivity <= 100; sensitivity += 5) {
                const double f = scoreOf(l, ensemble::Detector(d), float(sensitivity)).f();
                if (f > bestF) {
                    bestF = f;
                    bestDetector = d;
                    bestSensitivity = sensitivity;
                }
            }
        const ensemble::HitSuggestion s = ensemble::suggestHitSetting(l.audio);
        const double f = s.detector < 0 ? 0.0 : scoreOf(l, ensemble::Detector(s.detector), s.sensitivity).f();
        char suggested[32], bestName[32];
        std::snprintf(suggested, sizeof suggested, "%s %g", s.detector < 0 ? "none" : detectorNames[s.detector],
                      double(s.sensitivity));
        std::snprintf(bestName, sizeof bestName, "%s %d", detectorNames[bestDetector], bestSensitivity);
        near += f >= bestF - 0.02;
        std::printf("%-12s %-16s %6.3f %6.3f  %-16s %6.3f  %s\n", l.name.c_str(), suggested, s.figure, f, bestName, bestF,
                    f >= bestF - 0.02 ? "yes" : "no");
    }
    std::printf("within 0.02 of the best: %zu of %zu recordings\n", near, recordings.size());
}

void printRow(const char* name, const char* kind, const char* detector, const Tally& t) {
    const size_t falseHits = t.detected - t.found;
    std::printf("%-10s %-10s %-9s %4zu/%-4zu %5.1f%%  %4zu %5.1f%%  %6.1f ms  %4zu/%-4zu %5.1f%%\n", name, kind,
                detector, t.found, t.truth, t.truth ? 100.0 * double(t.found) / double(t.truth) : 0.0, falseHits,
                t.detected ? 100.0 * double(falseHits) / double(t.detected) : 0.0,
                t.found ? 1000.0 * t.errorSum / double(t.found) : 0.0, t.near, t.moved,
                t.moved ? 100.0 * double(t.near) / double(t.moved) : 0.0);
}

}  // namespace

int main(int argc, char** argv) {
    std::string writeDir, kit = drumcorpus::kDefaultKit;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--write") == 0 && i + 1 < argc) {
            writeDir = argv[++i];
        } else if (std::strcmp(argv[i], "--kit") == 0 && i + 1 < argc) {
            kit = argv[++i];
        } else {
            std::fprintf(stderr, "usage: hit_corpus_report [--write DIR] [--kit DIR]\n");
            return 2;
        }
    }
    std::vector<drumcorpus::Loop> loops = drumcorpus::recordedLoops(kit);
    for (drumcorpus::Loop& l : drumcorpus::programmedLoops()) loops.push_back(std::move(l));

    if (!writeDir.empty())
        for (const drumcorpus::Loop& l : loops) {
            drumcorpus::writeWav(l, writeDir + "/" + l.name + ".wav");
            if (FILE* f = std::fopen((writeDir + "/" + l.name + ".txt").c_str(), "w")) {
                std::fprintf(f, "# %s: %g BPM, %d bars; true hit times in seconds\n", l.name.c_str(), l.tempo, l.bars);
                for (double h : l.hits) std::fprintf(f, "%.6f\n", h);
                std::fclose(f);
            }
        }

    const ensemble::Detector detectors[] = {ensemble::Detector::bands, ensemble::Detector::spectral,
                                            ensemble::Detector::recording};
    const char* const names[] = {"BANDAS", "ESPECTRAL", "GRABACION"};
    constexpr int kDetectors = 3;
    Tally totals[2][kDetectors];  // [recorded?][detector]
    std::printf("%-10s %-10s %-9s %9s %6s  %4s %6s  %9s  %9s %6s\n", "loop", "kit", "detector", "true", "", "false",
                "", "error", "near/moved", "");
    for (const drumcorpus::Loop& l : loops) {
        for (int d = 0; d < kDetectors; ++d) {
            std::string failure;
            const Tally t = measure(l, detectors[d], failure);
            totals[l.recorded][d].add(t);
            printRow(l.name.c_str(), l.recorded ? "recorded" : "programmed", names[d], t);
            if (!failure.empty()) std::printf("           refused: %s\n", failure.c_str());
        }
    }
    // The same loops at 88.2 kHz (every other frame interpolated): the spectral detector
    // analyses such rates at half rate, and must find the same.
    Tally atDouble[2][kDetectors];
    for (const drumcorpus::Loop& l : loops) {
        drumcorpus::Loop high = l;
        high.audio.sampleRate = 88200;
        high.audio.samples.assign(l.audio.samples.size() * 2, 0.0f);
        for (size_t f = 0; f < l.audio.frames(); ++f)
            for (int c = 0; c < 2; ++c) {
                const float a = l.audio.samples[2 * f + c];
                const float b = f + 1 < l.audio.frames() ? l.audio.samples[2 * (f + 1) + c] : a;
                high.audio.samples[4 * f + c] = a;
                high.audio.samples[4 * f + 2 + c] = 0.5f * (a + b);
            }
        for (int d = 0; d < kDetectors; ++d) {
            std::string failure;
            atDouble[l.recorded][d].add(measure(high, detectors[d], failure));
        }
    }
    std::printf("\n");
    for (int recorded = 1; recorded >= 0; --recorded)
        for (int d = 0; d < kDetectors; ++d)
            printRow("TOTAL", recorded ? "recorded" : "programmed", names[d], totals[recorded][d]);
    std::printf("\nthe same loops at 88.2 kHz (interpolated):\n");
    for (int recorded = 1; recorded >= 0; --recorded)
        for (int d = 0; d < kDetectors; ++d)
            printRow("TOTAL", recorded ? "recorded" : "programmed", names[d], atDouble[recorded][d]);
    reportRecordings(drumcorpus::recordingsDir(TREVOLA_BINARY_DIR "/drum-recordings"));
    return 0;
}
