// A proposal set of 8192 notes against 2048 drum hits, in each of the three modes.
// Target: at most 8 ms built into fresh memory, as the plug-in's worker builds it
// (BM_BuildProposalSetFreshMemory, which also counts the page faults of one build).
// Floor: BM_BuildProposalSet, the same build into memory the previous build warmed;
// the difference is what first touches of fresh pages cost.
// Baseline: BM_BuildProposalSetStraightforward, the same set built by the plain scan
// of every target for every group, and checked equal to the fast build.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <memory>
#include <random>

#include "ensemble/proposal_set.hpp"
#include "tests/ensemble/proposal_fixtures.hpp"
#include "tests/ensemble/proposal_reference.hpp"

namespace {

struct Inputs {
    ensemble::Phrase melody;
    ensemble::DrumLoop drums;
};

// A full melody with chords over 256 beats, and a 60 s loop of 2048 hits at 240 BPM,
// so that the whole file forms one 240-beat loop and every hit is in the grid.
const Inputs& inputs() {
    static const Inputs in = [] {
        std::mt19937 rng(2048);
        Inputs i;
        i.melody = fixtures::randomPhrase(rng, ensemble::kMaxNotes, 256.0);
        for (ensemble::Note& n : i.melody.notes) n.channel &= 15;  // the MIDI channels a melody has
        i.drums = fixtures::drums(60.0, {});
        std::uniform_real_distribution<double> time(0.0, 60.0);
        std::uniform_real_distribution<float> strength(0.05f, 1.0f);
        std::vector<double> times;
        while (times.size() < 2048) {
            for (size_t k = times.size(); k < 2048; ++k) times.push_back(time(rng));
            std::sort(times.begin(), times.end());
            times.erase(std::unique(times.begin(), times.end()), times.end());
        }
        for (double t : times) i.drums.hits.push_back(ensemble::Hit{t, strength(rng), int(rng() % 3)});
        return i;
    }();
    return in;
}

ensemble::Settings settings(int mode) {
    ensemble::Settings s = ensemble::defaultSettings();
    s.values[ensemble::kMode] = float(mode);
    s.values[ensemble::kTempo] = 240.0f;
    return s;
}

size_t movedNotes(const ensemble::ProposalSet& set) {
    size_t moved = 0;
    for (size_t i = 0; i < set.phrases[1].notes.size(); ++i)
        moved += set.phrases[1].notes[i].start != set.phrases[0].notes[i].start;
    return moved;
}

void BM_BuildProposalSet(benchmark::State& state) {
    const Inputs& in = inputs();
    const ensemble::Settings s = settings(int(state.range(0)));
    ensemble::ProposalSet set;
    for (auto _ : state) {
        set = ensemble::buildProposalSet(in.melody, s, in.drums);
        benchmark::DoNotOptimize(set.phrases[3].notes.data());
    }
    state.counters["loopBeats"] = set.loopBeats;
    state.counters["moved"] = double(movedNotes(set));
}

long minorFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// As the plug-in's worker builds a set: onto the heap, while the set before it still
// plays, into memory the process has not touched since the allocator gave it back to
// the system, so that every page costs its first-touch fault.
void BM_BuildProposalSetFreshMemory(benchmark::State& state) {
    const Inputs& in = inputs();
    const ensemble::Settings s = settings(int(state.range(0)));
    std::unique_ptr<ensemble::ProposalSet> set;
    const long faultsBefore = minorFaults();
    for (auto _ : state) {
        state.PauseTiming();
        set.reset();
        malloc_trim(0);
        state.ResumeTiming();
        set = std::make_unique<ensemble::ProposalSet>(ensemble::buildProposalSet(in.melody, s, in.drums));
        benchmark::DoNotOptimize(set->phrases[3].notes.data());
    }
    state.counters["faults"] = double(minorFaults() - faultsBefore) / double(state.iterations());
}

// The baseline, checked against the fast build on the same inputs.
void BM_BuildProposalSetStraightforward(benchmark::State& state) {
    const Inputs& in = inputs();
    const ensemble::Settings s = settings(int(state.range(0)));
    ensemble::ProposalSet set;
    for (auto _ : state) {
        set = straightforward::buildProposalSet(in.melody, s, in.drums);
        benchmark::DoNotOptimize(set.phrases[3].notes.data());
    }
    const ensemble::ProposalSet fast = ensemble::buildProposalSet(in.melody, s, in.drums);
    for (int k = 0; k < ensemble::kSlotCount; ++k)
        if (!(fast.phrases[k].notes == set.phrases[k].notes)) state.SkipWithError("the fast build differs");
    state.counters["loopBeats"] = set.loopBeats;
    state.counters["moved"] = double(movedNotes(set));
}

}  // namespace

BENCHMARK(BM_BuildProposalSet)->ArgName("mode")->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildProposalSetFreshMemory)->ArgName("mode")->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildProposalSetStraightforward)
    ->ArgName("mode")
    ->DenseRange(0, 2)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
