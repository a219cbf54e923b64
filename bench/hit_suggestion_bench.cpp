// The suggested hit setting of a loaded loop (nine detections with GRABACION and the
// pulse of their hits), as the drum import works it out after reading the file: an 8-bar
// loop at 44.1 kHz (16 s at 120 BPM) and the largest loop the plug-in takes (60 s,
// 96 kHz). Baseline in the same run: one detection with GRABACION at DETECCION 55 of the
// same audio, the floor of nine. Arguments: 0 the 8-bar loop, 1 the largest.
#include <benchmark/benchmark.h>

#include "ensemble/drums/hit_detectors.hpp"
#include "ensemble/drums/hit_suggestion.hpp"
#include "tests/wav_fixture.hpp"

namespace {

const ensemble::Audio& loop(int64_t which) {
    static const ensemble::Audio loops[2] = {
        [] {
            ensemble::Audio a;
            a.sampleRate = 44100;
            for (double v : wavfixture::drumPattern(44100, 16 * 44100)) a.samples.push_back(float(v));
            return a;
        }(),
        [] {
            ensemble::Audio a;
            a.sampleRate = 96000;
            for (double v : wavfixture::drumPattern(96000, 60 * 96000)) a.samples.push_back(float(v));
            return a;
        }(),
    };
    return loops[which];
}

void BM_SuggestHitSetting(benchmark::State& state) {
    const ensemble::Audio& audio = loop(state.range(0));
    ensemble::HitSuggestion s;
    for (auto _ : state) {
        s = ensemble::suggestHitSetting(audio);
        benchmark::DoNotOptimize(s);
    }
    state.counters["sensitivity"] = double(s.sensitivity);
}

void BM_OneRecordingDetection(benchmark::State& state) {
    const ensemble::Audio& audio = loop(state.range(0));
    size_t hits = 0;
    for (auto _ : state) {
        hits = ensemble::detectHitsWith(audio, ensemble::Detector::recording, 55.0f).size();
        benchmark::DoNotOptimize(hits);
    }
    state.counters["hits"] = double(hits);
}

}  // namespace

BENCHMARK(BM_SuggestHitSetting)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OneRecordingDetection)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
