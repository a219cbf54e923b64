// Reading and decoding a 60 s, 96 kHz stereo drum loop. Baseline: the file's bytes read
// with plain read() calls into one warm buffer, nothing else, the least any reader
// costs. Beside it the reader, and the drum import's one pass that also finds the hits
// (its floor adds the filters' recursion: see bench/wav_floor.cpp).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "ensemble/drums/drum_file_hits.hpp"
#include "ensemble/drums/drum_wav_reader.hpp"
#include "ensemble/drums/hit_detection.hpp"
#include "tests/wav_fixture.hpp"

namespace {

// The two files, made once in a temporary folder that goes away at exit.
struct BenchFiles {
    std::string dir, pcm24, float32;
    BenchFiles() {
        char pattern[] = "/tmp/drum_wav_bench.XXXXXX";
        if (!mkdtemp(pattern)) std::abort();
        dir = pattern;
        const uint32_t rate = 96000;
        const std::vector<double> values = wavfixture::drumPattern(rate, 60 * rate);
        pcm24 = dir + "/pcm24.wav";
        float32 = dir + "/float32.wav";
        wavfixture::writeFile(pcm24, wavfixture::wav({1, 2, rate, 24}, values));
        wavfixture::writeFile(float32, wavfixture::wav({3, 2, rate, 32}, values));
    }
    ~BenchFiles() {
        std::remove(pcm24.c_str());
        std::remove(float32.c_str());
        rmdir(dir.c_str());
    }
};

const BenchFiles& files() {
    static const BenchFiles f;
    return f;
}

const std::string& pathOf(int which) { return which == 0 ? files().pcm24 : files().float32; }
const char* labelOf(int which) { return which == 0 ? "pcm24" : "float32"; }

// The baseline: read() in 1 MiB steps into one buffer that stays warm across the runs.
void BM_PlainReadWarmBuffer(benchmark::State& state) {
    const std::string& path = pathOf(int(state.range(0)));
    constexpr size_t kStep = 1 << 20;
    std::vector<char> buffer(kStep, 1);
    for (auto _ : state) {
        const int fd = open(path.c_str(), O_RDONLY);
        size_t total = 0;
        for (ssize_t n; (n = read(fd, buffer.data(), kStep)) > 0;) total += size_t(n);
        close(fd);
        benchmark::DoNotOptimize(total);
        benchmark::ClobberMemory();
    }
    state.SetLabel(labelOf(int(state.range(0))));
}

// The reader: its result is fresh memory every time, as for an import.
void BM_ReadDrumWav(benchmark::State& state) {
    const std::string& path = pathOf(int(state.range(0)));
    for (auto _ : state) {
        ensemble::Audio audio = ensemble::readDrumWav(path);
        benchmark::DoNotOptimize(audio.samples.data());
        benchmark::ClobberMemory();
    }
    state.SetLabel(labelOf(int(state.range(0))));
}

// The drum import's reading: the loop decoded and its hits found in one pass...
void BM_ImportDrumWav(benchmark::State& state) {
    const std::string& path = pathOf(int(state.range(0)));
    for (auto _ : state) {
        ensemble::DrumImport read = ensemble::importDrumWav(path, 55.0f);
        benchmark::DoNotOptimize(read.audio.samples.data());
        benchmark::ClobberMemory();
    }
    state.SetLabel(labelOf(int(state.range(0))));
}

// ...against the two passes it replaces.
void BM_ReadThenDetectHits(benchmark::State& state) {
    const std::string& path = pathOf(int(state.range(0)));
    for (auto _ : state) {
        ensemble::Audio audio = ensemble::readDrumWav(path);
        std::vector<ensemble::Hit> hits = ensemble::detectHits(audio, 55.0f);
        benchmark::DoNotOptimize(hits.data());
        benchmark::ClobberMemory();
    }
    state.SetLabel(labelOf(int(state.range(0))));
}

// `ostinaro hits`: the hits alone, keeping none of the loop's values.
void BM_DetectDrumWavHits(benchmark::State& state) {
    const std::string& path = pathOf(int(state.range(0)));
    for (auto _ : state) {
        ensemble::DrumFileHits found = ensemble::detectDrumWavHits(path, 55.0f);
        benchmark::DoNotOptimize(found.hits.data());
    }
    state.SetLabel(labelOf(int(state.range(0))));
}

}  // namespace

BENCHMARK(BM_PlainReadWarmBuffer)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadDrumWav)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportDrumWav)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadThenDetectHits)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DetectDrumWavHits)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
