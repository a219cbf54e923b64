// The audio callback on 512-frame blocks at 48 kHz, through the offline host, as a
// share of the block's real-time budget (512 / 48000 s = 10.67 ms). Targets: idle
// 0.1 %, 8 playback voices with drums 0.5 %, 64 keyboard + 64 playback voices with
// drums 1.5 %.
// The same three again following the song (SEGUIR DAW, the host's position read every
// block, its transport rolling except when idle) with the notes going out as MIDI
// (SOLO MIDI): the targets are the same.
// Floor: BM_Idle is the block's fixed cost (parameters, fades, soft clip and peak of
// every sample with nothing sounding); a voice costs at least its share of
// BM_GuideBankBlock_Rotating, a full bank on its own, so the worst case cannot fall
// below idle plus two of those blocks.
// Baseline: BM_GuideBankBlock_PlainSin, the same bank with a call of sin per partial
// and voice, the plain way of writing the voice loop.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <mutex>
#include <vector>

#include "host/offline_host.hpp"
#include "host/song_position.hpp"
#include "ensemble/sound/guide_bank.hpp"
#include "ensemble/proposals/proposal_set.hpp"
#include "plugin/TrevolaPlugin.hpp"

namespace {

using namespace ensemble;

constexpr uint32_t kFrames = 512;
constexpr double kRate = 48000.0;
constexpr double kBudgetSeconds = kFrames / kRate;

// Per-iteration time as a percentage of the block's budget, and the target beside it.
// (The library prints an inverted rate with an "s" suffix; the number is the percentage.)
void reportBudget(benchmark::State& state, double targetPercent) {
    state.counters["budget_%"] = benchmark::Counter(double(state.iterations()) * kBudgetSeconds / 100.0,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["target_%"] = targetPercent;
}

std::shared_ptr<const Audio> drumLoop() {
    auto a = std::make_shared<Audio>();
    a->sampleRate = 44100;
    for (int i = 0; i < 4 * 44100; ++i) {
        const float hit = std::exp(-float(i % 22050) / 2000.0f);
        a->samples.push_back(0.5f * hit);
        a->samples.push_back(-0.4f * hit);
    }
    return a;
}

// `voices` notes held together through a 16-beat phrase, with an 8-beat drum loop.
ProposalSet* chordSet(int voices) {
    auto* set = new ProposalSet;
    Phrase& p = set->phrases[0];
    for (int i = 0; i < voices; ++i) {
        Note n;
        n.start = 0;
        n.length = 15.9;
        n.pitch = 36 + i;
        n.velocity = 100;
        n.channel = i % 16;
        p.notes.push_back(n);
    }
    for (int slot = 0; slot < kSlotCount; ++slot) {
        set->phrases[size_t(slot)] = p;
        set->events[size_t(slot)] = playEvents(p);
        set->phraseBeats[size_t(slot)] = 16;
    }
    set->drums.audio = drumLoop();
    set->loopBeats = 8;
    return set;
}

struct Rig {
    trevola::OfflineHost host{kRate, kFrames};
    std::vector<float> left = std::vector<float>(kFrames), right = std::vector<float>(kFrames);
    bool following = false;
    bool rolling = true;  // the song, when followed
    double songBeat = 0.0;

    Rig(int playbackVoices, bool followTheSong) : following(followTheSong) {
        host.activate();
        trevola::Workspace& ws = host.plugin().workspace();
        {
            std::lock_guard<std::mutex> lock(ws.mutex);
            ws.publish(chordSet(playbackVoices));
        }
        if (!following) return;
        host.setParameter(kHostSync, 1);
        host.setParameter(kMidiOnly, 1);
        host.setParameter(kTempo, 120);
    }
    void run(const DISTRHO::MidiEvent* events = nullptr, uint32_t count = 0) {
        if (following) {
            host.setTimePosition(trevola::songPosition(songBeat, rolling, 120.0, kRate));
            if (rolling) songBeat += kFrames * 2.0 / kRate;  // 120 BPM
            host.clearMidiOut();
        }
        host.run(left.data(), right.data(), kFrames, events, count);
    }
};

// The own-transport and the song-following variants of each case.
#define BENCHMARK_BOTH(name)                                               \
    void name(benchmark::State& state) { name##Case(state, false); }       \
    BENCHMARK(name);                                                       \
    void name##FollowingTheSong(benchmark::State& state) { name##Case(state, true); } \
    BENCHMARK(name##FollowingTheSong)

void BM_IdleCase(benchmark::State& state, bool follow) {
    Rig rig(8, follow);
    // A song that rolls plays the phrase: idle is the song stopped, its position read.
    rig.rolling = false;
    for (int i = 0; i < 20; ++i) rig.run();
    for (auto _ : state) {
        rig.run();
        benchmark::DoNotOptimize(rig.left.data());
    }
    reportBudget(state, 0.1);
}
BENCHMARK_BOTH(BM_Idle);

void BM_EightPlaybackVoicesWithDrumsCase(benchmark::State& state, bool follow) {
    Rig rig(8, follow);
    rig.host.setParameter(kPlay, 1);
    for (int i = 0; i < 20; ++i) rig.run();
    for (auto _ : state) {
        rig.run();
        benchmark::DoNotOptimize(rig.left.data());
    }
    reportBudget(state, 0.5);
}
BENCHMARK_BOTH(BM_EightPlaybackVoicesWithDrums);

void BM_WorstCase64Keyboard64PlaybackDrumsCase(benchmark::State& state, bool follow) {
    Rig rig(64, follow);
    rig.host.setParameter(kPlay, 1);
    // Held keys fade out after some 18 s: strike all 64 again now and then.
    std::vector<DISTRHO::MidiEvent> strike;
    for (uint8_t i = 0; i < 64; ++i) {
        DISTRHO::MidiEvent off{};
        off.size = 3;
        off.data[0] = uint8_t(0x80 | (i % 16));
        off.data[1] = uint8_t(40 + i);
        strike.push_back(off);
    }
    for (uint8_t i = 0; i < 64; ++i) {
        DISTRHO::MidiEvent on{};
        on.size = 3;
        on.data[0] = uint8_t(0x90 | (i % 16));
        on.data[1] = uint8_t(40 + i);
        on.data[2] = 100;
        strike.push_back(on);
    }
    rig.run(strike.data() + 64, 64);
    for (int i = 0; i < 20; ++i) rig.run();
    int64_t block = 0;
    for (auto _ : state) {
        if (++block % 500 == 0)
            rig.run(strike.data(), uint32_t(strike.size()));
        else
            rig.run();
        benchmark::DoNotOptimize(rig.left.data());
    }
    reportBudget(state, 1.5);
}
BENCHMARK_BOTH(BM_WorstCase64Keyboard64PlaybackDrums);

// One block of a full bank with the rotating oscillator and with sin per partial.
float plainSinRender(GuideBank& bank) {
    float sum = 0.0f;
    for (GuideVoice& v : bank.voices) {
        if (!v.active) continue;
        float s = static_cast<float>(std::sin(v.phase));
        if (2 * v.step < 2.8) s += 0.28 * std::sin(2 * v.phase);
        if (3 * v.step < 2.8) s += 0.12 * std::sin(3 * v.phase);
        sum += s * v.envelope * v.gain * 0.14f;
        v.phase += v.step;
        if (v.phase > 6.283185307179586) v.phase -= 6.283185307179586;
        v.envelope *= bank.decayFactor;
        if (v.envelope < 0.00003f) v.active = false;
    }
    return sum / (1 + 0.25f * std::fabs(sum));
}

GuideBank fullBank() {
    GuideBank bank;
    bank.prepare(kRate);
    for (int i = 0; i < kGuideVoices; ++i) bank.noteOn(36 + i, 0, 100);
    return bank;
}

void BM_GuideBankBlock_Rotating(benchmark::State& state) {
    GuideBank bank = fullBank();
    int64_t block = 0;
    for (auto _ : state) {
        for (uint32_t i = 0; i < kFrames; ++i) benchmark::DoNotOptimize(bank.render(kPianoGuide));
        if (++block % 500 == 0) bank = fullBank();  // keep every voice sounding
    }
    reportBudget(state, 2.0);
}
BENCHMARK(BM_GuideBankBlock_Rotating);

void BM_GuideBankBlock_PlainSin(benchmark::State& state) {
    GuideBank bank = fullBank();
    for (auto _ : state) {
        for (uint32_t i = 0; i < kFrames; ++i) benchmark::DoNotOptimize(plainSinRender(bank));
        for (GuideVoice& v : bank.voices) v.envelope = 1.0f;
    }
    reportBudget(state, 2.0);
}
BENCHMARK(BM_GuideBankBlock_PlainSin);

}  // namespace
