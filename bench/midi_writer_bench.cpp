// buildMidi of a full phrase (8192 notes) against the straightforward writer: records sorted
// with a stable comparator sort and bytes appended one by one. Target: at most 2 ms.
// Baseline: BM_StraightforwardWriter. No floor is measured here: the output is under
// 200 KiB, so the writer's cost is its sort and encoding, not moving bytes.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <random>

#include "ensemble/midi/midi_writer.hpp"
#include "tests/ensemble/midi_writer_reference.hpp"

namespace {

// A dense melody: 8192 notes over 256 beats on a sixteenth grid with some off-grid starts,
// as a proposal produces, stored in start order with chords.
ensemble::Phrase fullPhrase() {
    std::mt19937_64 rng(7);
    ensemble::Phrase p;
    p.tempo = 123.0;
    for (size_t i = 0; i < ensemble::kMaxNotes; ++i) {
        ensemble::Note n;
        n.start = double(i / 2) / 16 + (rng() % 4 == 0 ? double(rng() % 60) / 960 : 0);
        n.length = double(rng() % 8 + 1) / 16;
        n.pitch = int(36 + rng() % 60);
        n.velocity = int(1 + rng() % 127);
        n.channel = int(rng() % 2);
        n.id = uint32_t(i);
        n.marked = uint32_t(rng() % 2);
        p.notes.push_back(n);
    }
    return p;
}

const ensemble::Phrase& phrase() {
    static const ensemble::Phrase p = [] {
        ensemble::Phrase made = fullPhrase();
        if (ensemble::buildMidi(made, 0) != reference::buildMidi(made, 0)) {
            std::fprintf(stderr, "buildMidi differs from the straightforward writer\n");
            std::abort();
        }
        return made;
    }();
    return p;
}

void BM_BuildMidi(benchmark::State& state) {
    const ensemble::Phrase& p = phrase();
    for (auto _ : state) benchmark::DoNotOptimize(ensemble::buildMidi(p, 0));
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(p.notes.size()));
}

void BM_StraightforwardWriter(benchmark::State& state) {
    const ensemble::Phrase& p = phrase();
    for (auto _ : state) benchmark::DoNotOptimize(reference::buildMidi(p, 0));
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(p.notes.size()));
}

}  // namespace

BENCHMARK(BM_BuildMidi)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StraightforwardWriter)->Unit(benchmark::kMicrosecond);
