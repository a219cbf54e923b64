// The plug-in's drum import, timed through its worker thread: from the "drums" state
// until the worker is idle again with the drums installed, for a 60 s, 96 kHz, 24-bit
// stereo loop. Each import reads another copy of the file into fresh memory while the
// loop before stays installed, as when the user picks one loop after another. Target:
// under 40 ms on the clock; beside it the worker's CPU time (workerCpuMs), which other
// work on the machine does not stretch, and the page faults of an import. Baselines in
// the same run: the engine's part alone (read, decode, detect), and plain read() of the
// file into a warm buffer.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/offline_host.hpp"
#include "ensemble/drums/drum_file_hits.hpp"
#include "ensemble/texts/state_keys.hpp"
#include "plugin/TrevolaPlugin.hpp"
#include "tests/wav_fixture.hpp"

namespace {

struct BenchFiles {
    std::string dir;
    std::string loops[2];
    BenchFiles() {
        char pattern[] = "/tmp/drum_import_bench.XXXXXX";
        if (!mkdtemp(pattern)) std::abort();
        dir = pattern;
        const uint32_t rate = 96000;
        const ensemble::Bytes file = wavfixture::wav({1, 2, rate, 24}, wavfixture::drumPattern(rate, 60 * rate));
        for (int i = 0; i < 2; ++i) {
            loops[i] = dir + "/loop" + std::to_string(i) + ".wav";
            wavfixture::writeFile(loops[i], file);
        }
    }
    ~BenchFiles() {
        for (const std::string& p : loops) std::remove(p.c_str());
        rmdir(dir.c_str());
    }
};

const BenchFiles& files() {
    static const BenchFiles f;
    return f;
}

// Page faults of the whole process so far (the worker's too).
double cpuSeconds(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

long minorFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

void BM_DrumImportThroughWorker(benchmark::State& state) {
    trevola::OfflineHost host;
    host.activate();
    DISTRHO::TrevolaPlugin& plugin = host.plugin();
    files();
    int which = 0;
    const long faultsBefore = minorFaults();
    // The process's CPU time less this thread's: the worker's, which on a machine shared
    // with other work says more than the time on the clock.
    const double othersBefore = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    for (auto _ : state) {
        const std::string& path = files().loops[which];
        which ^= 1;
        const auto start = std::chrono::steady_clock::now();
        host.setState(ensemble::kDrumsKey, path.c_str());
        // Polled in short sleeps: a spinning wait would take a core from the worker on a
        // machine of two.
        while (!plugin.workerIdle()) std::this_thread::sleep_for(std::chrono::microseconds(200));
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        std::lock_guard<std::mutex> lock(plugin.workspace().mutex);
        if (plugin.workspace().statusText.rfind("Drums listos", 0) != 0) state.SkipWithError("the import failed");
    }
    const double others = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - othersBefore;
    state.counters["workerCpuMs"] = 1000.0 * others / double(state.iterations());
    state.counters["faults"] = double(minorFaults() - faultsBefore) / double(state.iterations());
}
BENCHMARK(BM_DrumImportThroughWorker)->UseManualTime()->Unit(benchmark::kMillisecond);

// Baseline: the engine's part of the import, on the calling thread.
void BM_ImportDrumWavAlone(benchmark::State& state) {
    ensemble::DrumImport previous;
    files();
    int which = 0;
    const long faultsBefore = minorFaults();
    for (auto _ : state) {
        ensemble::DrumImport read = ensemble::importDrumWav(files().loops[which], 55.0f);
        which ^= 1;
        benchmark::DoNotOptimize(read.audio.samples.data());
        previous = std::move(read);  // the loop before stays, as in the workspace
    }
    state.counters["faults"] = double(minorFaults() - faultsBefore) / double(state.iterations());
}
BENCHMARK(BM_ImportDrumWavAlone)->Unit(benchmark::kMillisecond);

// Baseline: read() of the file in 1 MiB steps into one warm buffer.
void BM_PlainReadWarmBuffer(benchmark::State& state) {
    std::vector<char> buffer(1 << 20, 1);
    for (auto _ : state) {
        const int fd = open(files().loops[0].c_str(), O_RDONLY);
        size_t total = 0;
        for (ssize_t n; (n = read(fd, buffer.data(), buffer.size())) > 0;) total += size_t(n);
        close(fd);
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_PlainReadWarmBuffer)->Unit(benchmark::kMillisecond);

}  // namespace
