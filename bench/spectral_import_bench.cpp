// The drum import with the spectral detector: read, decode and detect, as the worker
// does it, for an 8-bar loop at 44.1 kHz (16-bit stereo, 16 s at 120 BPM; target
// 100 ms) and the largest loop the plug-in takes (60 s, 96 kHz, 24-bit stereo;
// target 300 ms). Baseline in the same run: the band detector's import of the same
// files, and the recording detector's (GRABACION), which must stay within twice the
// spectral detector's time. Arguments: 0 the 8-bar loop, 1 the largest.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "ensemble/drums/drum_file_hits.hpp"
#include "tests/wav_fixture.hpp"

namespace {

struct Files {
    std::string dir, paths[2];
    Files() {
        char pattern[] = "/tmp/spectral_import_bench.XXXXXX";
        if (!mkdtemp(pattern)) std::abort();
        dir = pattern;
        paths[0] = dir + "/eight_bars.wav";
        paths[1] = dir + "/largest.wav";
        wavfixture::writeFile(paths[0], wavfixture::wav({1, 2, 44100, 16}, wavfixture::drumPattern(44100, 16 * 44100)));
        wavfixture::writeFile(paths[1], wavfixture::wav({1, 2, 96000, 24}, wavfixture::drumPattern(96000, 60 * 96000)));
    }
    ~Files() {
        for (const std::string& p : paths) std::remove(p.c_str());
        rmdir(dir.c_str());
    }
};

const Files& files() {
    static const Files f;
    return f;
}

void importWith(benchmark::State& state, ensemble::Detector detector) {
    const std::string& path = files().paths[state.range(0)];
    size_t hits = 0;
    for (auto _ : state) {
        ensemble::DrumImport read = ensemble::importDrumWav(path, 55.0f, detector);
        hits = read.hits.size();
        benchmark::DoNotOptimize(read.audio.samples.data());
    }
    state.counters["hits"] = double(hits);
}

void BM_SpectralImport(benchmark::State& state) { importWith(state, ensemble::Detector::spectral); }
void BM_BandsImport(benchmark::State& state) { importWith(state, ensemble::Detector::bands); }
void BM_RecordingImport(benchmark::State& state) { importWith(state, ensemble::Detector::recording); }

}  // namespace

BENCHMARK(BM_SpectralImport)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BandsImport)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecordingImport)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
