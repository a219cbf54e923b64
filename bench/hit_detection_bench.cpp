// Hit detection on a 60 s, 96 kHz stereo drum loop read from a WAV file, decoded
// beforehand. Floor and baseline: BM_SumSamples, one pass over the same samples.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "ensemble/drums/drum_wav_reader.hpp"
#include "ensemble/drums/hit_detection.hpp"
#include "tests/wav_fixture.hpp"

namespace {

const ensemble::Audio& loop() {
    static const ensemble::Audio audio = [] {
        char pattern[] = "/tmp/hit_detection_bench.XXXXXX";
        if (!mkdtemp(pattern)) std::abort();
        const std::string dir = pattern, path = dir + "/loop.wav";
        const uint32_t rate = 96000;
        wavfixture::writeFile(path, wavfixture::wav({1, 2, rate, 24}, wavfixture::drumPattern(rate, 60 * rate)));
        ensemble::Audio a = ensemble::readDrumWav(path);
        std::remove(path.c_str());
        rmdir(dir.c_str());
        return a;
    }();
    return audio;
}

// The baseline: one pass summing the samples, the least any analysis of them costs.
void BM_SumSamples(benchmark::State& state) {
    const ensemble::Audio& audio = loop();
    for (auto _ : state) {
        double sum = 0.0;
        for (float v : audio.samples) sum += v;
        benchmark::DoNotOptimize(sum);
    }
}

void BM_DetectHits(benchmark::State& state) {
    const ensemble::Audio& audio = loop();
    size_t hits = 0;
    for (auto _ : state) {
        std::vector<ensemble::Hit> h = ensemble::detectHits(audio, float(state.range(0)));
        hits = h.size();
        benchmark::DoNotOptimize(h.data());
    }
    state.counters["hits"] = double(hits);
}

}  // namespace

BENCHMARK(BM_SumSamples)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DetectHits)->Arg(55)->Arg(100)->Unit(benchmark::kMillisecond);
