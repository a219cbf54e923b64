// Reading and decoding a 60 s, 96 kHz stereo drum loop, against plainly reading its bytes.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "ensemble/drum_wav_reader.hpp"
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

// The baseline: the whole file into a zero-filled buffer, nothing else.
void BM_PlainRead(benchmark::State& state) {
    const std::string& path = pathOf(int(state.range(0)));
    for (auto _ : state) {
        std::FILE* f = std::fopen(path.c_str(), "rb");
        std::fseek(f, 0, SEEK_END);
        const long size = std::ftell(f);
        std::rewind(f);
        ensemble::Bytes bytes(size_t(size), 0);
        if (std::fread(bytes.data(), 1, bytes.size(), f) != bytes.size()) state.SkipWithError("short read");
        std::fclose(f);
        benchmark::DoNotOptimize(bytes.data());
        benchmark::ClobberMemory();
    }
    state.SetLabel(state.range(0) == 0 ? "pcm24" : "float32");
}

void BM_ReadDrumWav(benchmark::State& state) {
    const std::string& path = pathOf(int(state.range(0)));
    for (auto _ : state) {
        ensemble::Audio audio = ensemble::readDrumWav(path);
        benchmark::DoNotOptimize(audio.samples.data());
        benchmark::ClobberMemory();
    }
    state.SetLabel(state.range(0) == 0 ? "pcm24" : "float32");
}

}  // namespace

BENCHMARK(BM_PlainRead)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadDrumWav)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
