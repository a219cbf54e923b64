// A proposal set of 8192 notes against 2048 drum hits, in each of the three modes.
// Target: at most 8 ms as the plug-in's worker builds it (BM_BuildProposalSetAsWorker:
// its builder, into the storage of a set the audio thread let go of, with every byte the
// process freed given back to the system before each build; counts the page faults).
// BM_BuildProposalSetFreshMemory: the same build into memory never touched, the worker's
// first two builds, and what every build cost before the worker kept its storage.
// BM_BuildProposalSet: one-off builds (buildProposalSet, as `ostinaro propose` makes its
// one set), each replacing the one before, so mostly into memory it warmed.
// Floor: the build's own work, which the worker's bench comes to within its faults
// (12-15 us each on a virtual machine).
// Baseline: BM_BuildProposalSetStraightforward, the same set built by the plain scan
// of every target for every group, and checked equal to the fast build.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <memory>
#include <random>

#include "ensemble/proposals/proposal_set.hpp"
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

bool sameEvents(const std::vector<ensemble::PlayEvent>& a, const std::vector<ensemble::PlayEvent>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
        return x.beat == y.beat && x.pitch == y.pitch && x.velocity == y.velocity && x.channel == y.channel &&
               x.on == y.on;
    });
}

long minorFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// Into fresh memory: onto the heap, while the set before it still plays, into memory
// the process has not touched since the allocator gave it back to the system, so that
// every page costs its first-touch fault.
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

// As the plug-in's worker builds a set: with its builder, into the storage of the set
// it retired once the audio thread let go of it, while the set before plays on. Between
// builds every byte the process freed goes back to the system, so that any page a build
// frees and takes again costs its first-touch fault; the count of faults shows what is
// left of them. The worker's first two builds still meet fresh memory, as in
// BM_BuildProposalSetFreshMemory.
void BM_BuildProposalSetAsWorker(benchmark::State& state) {
    const Inputs& in = inputs();
    const ensemble::Settings s = settings(int(state.range(0)));
    ensemble::ProposalSetBuilder builder;
    ensemble::ProposalSet playing, spare;
    builder.build(in.melody, s, in.drums, playing);
    builder.build(in.melody, s, in.drums, spare);
    long faults = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::swap(playing, spare);
        malloc_trim(0);
        const long before = minorFaults();
        state.ResumeTiming();
        builder.build(in.melody, s, in.drums, spare);
        benchmark::DoNotOptimize(spare.phrases[3].notes.data());
        state.PauseTiming();
        faults += minorFaults() - before;
        state.ResumeTiming();
    }
    const ensemble::ProposalSet fresh = ensemble::buildProposalSet(in.melody, s, in.drums);
    for (int k = 0; k < ensemble::kSlotCount; ++k)
        if (!(fresh.phrases[k].notes == spare.phrases[k].notes) || !sameEvents(fresh.events[k], spare.events[k]))
            state.SkipWithError("the reused build differs");
    state.counters["faults"] = double(faults) / double(state.iterations());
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
BENCHMARK(BM_BuildProposalSetAsWorker)->ArgName("mode")->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildProposalSetStraightforward)
    ->ArgName("mode")
    ->DenseRange(0, 2)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
