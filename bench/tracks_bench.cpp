// `ostinaro tracks` on the largest song the reader accepts: 4 MiB of notes (about 600,000,
// in 16 tracks of 9 melodic channels and drums, running status, a metre change every 64
// bars), listed in process and as a whole process, as a user runs it. Baselines: the song
// read by the melody reader's song reading (`cut`'s), and a process that only prints help.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "ensemble/midi/midi_reader.hpp"
#include "ensemble/midi/track_listing.hpp"

extern char** environ;

namespace {

using ensemble::Bytes;

void put32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (24 - 8 * i));
}

constexpr int kTracks = 16;

Bytes largestSong() {
    const size_t target = ensemble::kMaxMidiFileBytes;
    Bytes b = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, kTracks, 0x01, 0xE0};  // 480 a beat
    const size_t perTrack = (target - b.size()) / kTracks - 8;
    uint32_t seed = 99;
    for (int t = 0; t < kTracks; ++t) {
        b.insert(b.end(), {'M', 'T', 'r', 'k', 0, 0, 0, 0});
        const size_t lengthAt = b.size() - 4, start = b.size();
        const uint8_t channel = uint8_t(t == kTracks - 1 ? 9 : t % 9);
        b.insert(b.end(), {0x00, uint8_t(0xC0 | channel), uint8_t(t * 7), 0x00, 0xFF, 0x03, 4, 'P', 'a', 'r', 't'});
        if (t == 0) b.insert(b.end(), {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20});
        b.insert(b.end(), {0x00, uint8_t(0x90 | channel), 60, 90});
        size_t notes = 0;
        // A note on and, by running status, its note off: 4 + 3 bytes a note, 240 ticks each.
        while (b.size() - start + 28 <= perTrack) {
            seed = seed * 1664525u + 1013904223u;
            const uint8_t pitch = uint8_t(36 + (seed >> 24) % 48);
            if (t == 0 && notes % 4096 == 4095) {
                b.insert(b.end(), {0x00, 0xFF, 0x58, 0x04, uint8_t(3 + (notes / 4096) % 2), 2, 24, 8});
                b.insert(b.end(), {0x00, uint8_t(0x90 | channel), pitch, 0});
            }
            b.insert(b.end(), {0x81, 0x70, pitch, 90});  // delta 240, running status note-on
            b.insert(b.end(), {0x81, 0x70, pitch, 0});   // its end, 240 ticks later
            ++notes;
        }
        // A text event of exactly the bytes left: delta, 0xFF, type, length, text.
        const size_t left = perTrack - (b.size() - start);
        b.insert(b.end(), {0x00, 0xFF, 0x01, uint8_t(left - 4)});
        b.insert(b.end(), left - 4, uint8_t('x'));
        put32(b, lengthAt, uint32_t(b.size() - start));
    }
    return b;
}

const std::string& songPath() {
    static const std::string path = [] {
        const std::string p = std::string(TREVOLA_BINARY_DIR) + "/bench/largest_song.mid";
        const Bytes b = largestSong();
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
        return p;
    }();
    return path;
}

// One run of the tool with its output thrown away.
void runTool(benchmark::State& state, std::vector<std::string> args) {
    const std::string tool = std::string(TREVOLA_BINARY_DIR) + "/bin/ostinaro";
    args.insert(args.begin(), tool);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    if (posix_spawn(&pid, tool.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
        state.SkipWithError("cannot run ostinaro");
        return;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    posix_spawn_file_actions_destroy(&actions);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("ostinaro failed");
}

void BM_ListTracks(benchmark::State& state) {
    const Bytes bytes = ensemble::readMidiFile(songPath());
    for (auto _ : state) benchmark::DoNotOptimize(ensemble::listTracks(bytes));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_ListTracks)->Unit(benchmark::kMillisecond);

void BM_BaselineParseSong(benchmark::State& state) {
    const Bytes bytes = ensemble::readMidiFile(songPath());
    for (auto _ : state) benchmark::DoNotOptimize(ensemble::parseSong(bytes));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_BaselineParseSong)->Unit(benchmark::kMillisecond);

// The target: 50 ms for the whole process, wall clock.
void BM_TracksWholeProcess(benchmark::State& state) {
    for (auto _ : state) runTool(state, {"tracks", songPath()});
}
BENCHMARK(BM_TracksWholeProcess)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BaselineProcessHelp(benchmark::State& state) {
    for (auto _ : state) runTool(state, {"help"});
}
BENCHMARK(BM_BaselineProcessHelp)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
