// Reading and parsing a melody file of the largest accepted size, packed with valid
// events. Baselines: plain passes over the same bytes, and for the reading, read() of
// the file into one warm buffer.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "ensemble/midi/midi_reader.hpp"

namespace {

using ensemble::Bytes;

void put32(Bytes& b, size_t at, uint32_t v) {
    b[at] = uint8_t(v >> 24);
    b[at + 1] = uint8_t(v >> 16);
    b[at + 2] = uint8_t(v >> 8);
    b[at + 3] = uint8_t(v);
}

void variable(Bytes& b, uint32_t v) {
    uint8_t tmp[4];
    int n = 0;
    do {
        tmp[n++] = uint8_t(v & 0x7F);
        v >>= 7;
    } while (v);
    while (n > 1) b.push_back(uint8_t(tmp[--n] | 0x80));
    b.push_back(tmp[0]);
}

size_t variableSize(uint32_t v) {
    size_t n = 1;
    while (v >>= 7) ++n;
    return n;
}

constexpr int kTracks = 64;
constexpr int kMelodicPerTrack = 120;  // 7680 notes in all, under the 8192 limit

// 4 MiB exactly: 64 tracks of drum notes under running status, controllers, pitch bends,
// aftertouch and melodic notes; the last track ends with a text event that fills the size.
Bytes denseFile() {
    const size_t target = ensemble::kMaxMidiFileBytes;
    const size_t perTrack = (target - 14) / kTracks - 8 - 64;
    Bytes b = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, kTracks, 0x03, 0xC0};  // division 960
    uint32_t seed = 12345;
    for (int t = 0; t < kTracks; ++t) {
        b.insert(b.end(), {'M', 'T', 'r', 'k', 0, 0, 0, 0});
        const size_t lengthAt = b.size() - 4;
        const size_t bodyStart = b.size();
        if (t == 0) b.insert(b.end(), {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x00, 0xFF, 0x58, 0x04, 4, 2, 24, 8});
        int melodic = 0;
        for (int block = 0; b.size() - bodyStart < perTrack; ++block) {
            seed = seed * 1664525u + 1013904223u;
            const uint8_t r = uint8_t(seed >> 24);
            variable(b, 1 + (r & 7));
            b.insert(b.end(), {0x99, uint8_t(35 + (r & 15)), uint8_t(1 + (r >> 2))});  // drum on
            b.insert(b.end(), {0x00, uint8_t(35 + (r & 15)), 0x00});                   // running off
            b.insert(b.end(), {0x00, 0xB0, 7, uint8_t(r & 0x7F), 0x00, 10, uint8_t(r >> 2)});
            b.insert(b.end(), {0x01, 0xE0, uint8_t(r & 0x7F), 0x40, 0x00, 0xD0, uint8_t(r >> 1)});
            if (block % 20 == 0 && melodic < kMelodicPerTrack) {
                const uint8_t pitch = uint8_t(36 + (r % 60));
                b.insert(b.end(), {0x00, uint8_t(0x90 | (t & 7)), pitch, uint8_t(1 + (r & 0x7E)), 0x83, 0x60,
                                   uint8_t(0x80 | (t & 7)), pitch, 0x40});
                ++melodic;
            }
        }
        if (t == kTracks - 1) {
            // A text event of exactly the bytes left: delta, 0xFF, type, length, text.
            const size_t left = target - b.size();
            size_t n = left - 3 - 1;
            while (3 + variableSize(uint32_t(n)) + n != left) --n;
            b.insert(b.end(), {0x00, 0xFF, 0x01});
            variable(b, uint32_t(n));
            b.insert(b.end(), n, uint8_t('x'));
        } else {
            b.insert(b.end(), {0x00, 0xFF, 0x2F, 0x00});
        }
        put32(b, lengthAt, uint32_t(b.size() - bodyStart));
    }
    return b;
}

const Bytes& file() {
    static const Bytes bytes = [] {
        Bytes b = denseFile();
        const ensemble::Phrase p = ensemble::parseMidi(b);  // must be valid, and of the full size
        if (b.size() != ensemble::kMaxMidiFileBytes || p.notes.size() != size_t(kTracks) * kMelodicPerTrack) {
            std::fprintf(stderr, "bad benchmark file: %zu bytes, %zu notes\n", b.size(), p.notes.size());
            std::abort();
        }
        return b;
    }();
    return bytes;
}

void BM_ParseMidi(benchmark::State& state) {
    const Bytes& bytes = file();
    for (auto _ : state) {
        ensemble::Phrase p = ensemble::parseMidi(bytes);
        benchmark::DoNotOptimize(p.notes.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_ParseMidi)->Unit(benchmark::kMillisecond);

// Baseline: a copy of the bytes, as a caller hands its own copy to the parser.
void BM_BaselineCopy(benchmark::State& state) {
    const Bytes& bytes = file();
    for (auto _ : state) {
        Bytes copy(bytes);
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_BaselineCopy)->Unit(benchmark::kMillisecond);

// Baseline: one pass touching every byte, counting status bytes.
void BM_BaselineScan(benchmark::State& state) {
    const Bytes& bytes = file();
    for (auto _ : state) {
        size_t statusBytes = 0;
        for (uint8_t c : bytes) statusBytes += c >> 7;
        benchmark::DoNotOptimize(statusBytes);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_BaselineScan)->Unit(benchmark::kMillisecond);

// The file on disk, written once; it goes away at exit.
struct DiskFile {
    std::string dir, path;
    DiskFile() {
        char pattern[] = "/tmp/midi_parse_bench.XXXXXX";
        if (!mkdtemp(pattern)) std::abort();
        dir = pattern;
        path = dir + "/dense.mid";
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (!f || std::fwrite(file().data(), 1, file().size(), f) != file().size() || std::fclose(f) != 0) std::abort();
    }
    ~DiskFile() {
        std::remove(path.c_str());
        rmdir(dir.c_str());
    }
};

const std::string& diskPath() {
    static const DiskFile f;
    return f.path;
}

// The reader, into fresh memory each time as for an import.
void BM_ReadMidiFile(benchmark::State& state) {
    const std::string& path = diskPath();
    for (auto _ : state) {
        Bytes bytes = ensemble::readMidiFile(path);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file().size()));
}
BENCHMARK(BM_ReadMidiFile)->Unit(benchmark::kMillisecond);

// Baseline of the reader: read() of the whole file into one buffer that stays warm.
void BM_BaselinePlainReadWarmBuffer(benchmark::State& state) {
    const std::string& path = diskPath();
    std::vector<char> buffer(ensemble::kMaxMidiFileBytes + 1, 1);
    for (auto _ : state) {
        const int fd = open(path.c_str(), O_RDONLY);
        size_t total = 0;
        for (ssize_t n; (n = read(fd, buffer.data() + total, buffer.size() - total)) > 0;) total += size_t(n);
        close(fd);
        benchmark::DoNotOptimize(total);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file().size()));
}
BENCHMARK(BM_BaselinePlainReadWarmBuffer)->Unit(benchmark::kMillisecond);

}  // namespace
