/*
 * Synthesizes notes sample by sample as sums of decaying sines, four voices per vector step.
 * Note-on fills a slot in both `voices` and `lanes` and sets its bit in the mask; render uses the
 * mask to choose how many lane groups to run, advances them and stops voices that have faded out.
 * The envelopes copied back after each sample are what note-on compares when every slot is taken.
 * A voice's step is fixed at note-on from the current rate, so prepare must come before the notes.
 */
#include "ensemble/sound/guide_bank.hpp"

#include <cmath>
#include <cstring>

namespace ensemble {

namespace {

// A held note falls to 1/e in 1.8 s, a released one in 45 ms.
constexpr double kDecaySeconds = 1.8;
constexpr double kReleaseSeconds = 0.045;

constexpr double kTwoPi = 6.283185307179586;
constexpr double kTwoPiA4 = 2764.601535159018;  // 2 pi x 440 Hz
constexpr double kHarmonicLimit = 2.8;          // radians per sample; above it a partial would alias
// About -90 dB. From full level a voice gets here after roughly 10.4 time constants: near 19 s at
// the normal held decay, 0.47 s once released.
constexpr float kSilent = 0.00003f;

// Four voices at a time. Without AVX the compiler splits each into two SSE2 halves.
typedef double Doubles __attribute__((vector_size(32)));
typedef float Floats __attribute__((vector_size(16)));
typedef int32_t Masks __attribute__((vector_size(16)));
constexpr int kWidth = 4;

// One sample of the voices in the lane groups below `groups`; returns their sum and
// leaves the phase, rotor and envelope of every lane one sample on, written back into
// `voices` too. A silent lane keeps its phase and envelope: its step is 0 and its
// envelope factor 1. `silentLanes` gets a lane set where an active voice fell below
// the silence threshold.
template <bool Harmonics>
inline __attribute__((always_inline)) double renderLanes(GuideLanes& l, GuideVoice* voices, int groups, float held,
                                                         float release, int32_t& silentLanes) {
    Doubles sum = {0.0, 0.0, 0.0, 0.0};
    Masks silent = {0, 0, 0, 0};
    const Floats heldFactor = {held, held, held, held};
    const Floats releaseFactor = {release, release, release, release};
    const Floats threshold = {kSilent, kSilent, kSilent, kSilent};
    const Floats still = {1.0f, 1.0f, 1.0f, 1.0f};
    const Doubles twoPi = {kTwoPi, kTwoPi, kTwoPi, kTwoPi};
    const Doubles zero = {0.0, 0.0, 0.0, 0.0};
    for (int g = 0; g < groups; ++g) {
        const size_t at = size_t(g * kWidth);
        Doubles sn, c, ss, sc, ph, st, w;
        Floats env;
        Masks live, released;
        std::memcpy(&sn, &l.sine[at], sizeof sn);
        std::memcpy(&c, &l.cosine[at], sizeof c);
        std::memcpy(&ss, &l.stepSine[at], sizeof ss);
        std::memcpy(&sc, &l.stepCosine[at], sizeof sc);
        std::memcpy(&ph, &l.phase[at], sizeof ph);
        std::memcpy(&st, &l.step[at], sizeof st);
        std::memcpy(&w, &l.weight[at], sizeof w);
        std::memcpy(&env, &l.envelope[at], sizeof env);
        std::memcpy(&live, &l.live[at], sizeof live);
        std::memcpy(&released, &l.released[at], sizeof released);

        // The partials follow from sin 2x = 2 sin x cos x and sin 3x = sin x (3 - 4 sin^2 x).
        Doubles s = sn;
        if (Harmonics) {
            Doubles octave, twelfth;
            std::memcpy(&octave, &l.octave[at], sizeof octave);
            std::memcpy(&twelfth, &l.twelfth[at], sizeof twelfth);
            s += octave * (2.0 * sn * c) + twelfth * (sn * (3.0 - 4.0 * sn * sn));
        }
        // The sum is taken before the advance, so a new voice contributes sin 0 = 0 on its first
        // sample.
        sum += s * __builtin_convertvector(env, Doubles) * w;

        // The angle-addition formulas turn the pair by one step. Both results need the old sine
        // and cosine, so neither may be overwritten before both are computed.
        const Doubles nextSine = sn * sc + c * ss;
        const Doubles nextCosine = c * sc - sn * ss;
        ph += st;
        // One subtraction is enough while a step is shorter than a full turn.
        ph -= ph > twoPi ? twoPi : zero;
        env *= live == 0 ? still : released != 0 ? releaseFactor : heldFactor;
        // Masking with `live` matters because a lane that faded out keeps its envelope below the
        // threshold and would otherwise be reported again on later samples.
        silent |= live & (env < threshold);

        std::memcpy(&l.sine[at], &nextSine, sizeof nextSine);
        std::memcpy(&l.cosine[at], &nextCosine, sizeof nextCosine);
        std::memcpy(&l.phase[at], &ph, sizeof ph);
        std::memcpy(&l.envelope[at], &env, sizeof env);
        for (size_t k = 0; k < size_t(kWidth); ++k) {
            voices[at + k].phase = ph[k];
            voices[at + k].envelope = env[k];
        }
    }
    silentLanes = silent[0] | silent[1] | silent[2] | silent[3];
    return (sum[0] + sum[1]) + (sum[2] + sum[3]);
}

double renderBase(GuideLanes& l, GuideVoice* voices, int groups, bool harmonics, float held, float release,
                  int32_t& silent) {
    return harmonics ? renderLanes<true>(l, voices, groups, held, release, silent)
                     : renderLanes<false>(l, voices, groups, held, release, silent);
}

// The same loop built for AVX2 and FMA: forced inlining lets the template take on this function's
// instruction set. Call it only after the processor check in render.
__attribute__((target("avx2,fma"))) double renderWide(GuideLanes& l, GuideVoice* voices, int groups, bool harmonics,
                                                      float held, float release, int32_t& silent) {
    return harmonics ? renderLanes<true>(l, voices, groups, held, release, silent)
                     : renderLanes<false>(l, voices, groups, held, release, silent);
}

}  // namespace

// A factor of exp(-1 / (T x rate)) multiplies up to 1/e after T seconds: at 48000 Hz the held one
// takes 86400 samples. Voices left sounding would keep steps worked out for the old rate, so they
// are all stopped.
void GuideBank::prepare(double rate) {
    sampleRate = rate;
    decayFactor = static_cast<float>(std::exp(-1.0 / (kDecaySeconds * rate)));
    releaseFactor = static_cast<float>(std::exp(-1.0 / (kReleaseSeconds * rate)));
    silence();
}

void GuideBank::stop(int slot) {
    const size_t i = size_t(slot);
    voices[i].active = false;
    activeMask &= ~(uint64_t{1} << slot);
    lanes.live[i] = 0;
    lanes.weight[i] = 0.0;
    lanes.step[i] = 0.0;
}

void GuideBank::noteOn(int32_t pitch, int32_t channel, int32_t velocity) {
    int slot;
    // Counting trailing zeros is undefined for 0, so a full mask has to take the other branch.
    if (activeMask != ~uint64_t{0}) {
        slot = __builtin_ctzll(~activeMask);  // the first slot that is off
    } else {
        // Every slot sounds: the quietest gives way; the lowest index among equals.
        slot = 0;
        for (int i = 1; i < kGuideVoices; ++i)
            if (voices[size_t(i)].envelope < voices[size_t(slot)].envelope) slot = i;
    }
    GuideVoice& v = voices[size_t(slot)];
    v = GuideVoice{};
    v.active = true;
    v.pitch = pitch;
    v.channel = channel;
    v.gain = static_cast<float>(velocity / 127.0);
    v.envelope = 1.0f;
    v.serial = ++lastSerial;
    v.step = kTwoPiA4 * std::pow(2.0, (pitch - 69) / 12.0) / sampleRate;
    v.phase = 0.0;
    v.released = false;
    activeMask |= uint64_t{1} << slot;

    const size_t i = size_t(slot);
    lanes.sine[i] = 0.0;
    lanes.cosine[i] = 1.0;
    lanes.stepSine[i] = std::sin(v.step);
    lanes.stepCosine[i] = std::cos(v.step);
    lanes.phase[i] = 0.0;
    lanes.step[i] = v.step;
    lanes.weight[i] = double(v.gain * 0.14f);
    // At 48000 Hz pitch 120 steps about 1.096 radians: its octave at 2.19 stays, its twelfth at
    // 3.29 is dropped.
    lanes.octave[i] = 2.0 * v.step < kHarmonicLimit ? 0.28 : 0.0;
    lanes.twelfth[i] = 3.0 * v.step < kHarmonicLimit ? 0.12 : 0.0;
    lanes.envelope[i] = 1.0f;
    lanes.live[i] = -1;
    lanes.released[i] = 0;
}

// When the same key sounds twice, each note-off releases one voice, the oldest not yet released;
// without a match nothing happens.
void GuideBank::noteOff(int32_t pitch, int32_t channel) {
    GuideVoice* oldest = nullptr;
    for (GuideVoice& v : voices) {
        if (!v.active || v.released || v.pitch != pitch || v.channel != channel) continue;
        if (oldest == nullptr || v.serial < oldest->serial) oldest = &v;
    }
    if (oldest != nullptr) {
        oldest->released = true;
        lanes.released[size_t(oldest - voices.data())] = -1;
    }
}

// Slots that are off get the mark too; it has no effect on them, and note-on clears it.
void GuideBank::releaseAll() {
    for (GuideVoice& v : voices) v.released = true;
    lanes.released.fill(-1);
}

void GuideBank::silence() {
    for (int i = 0; i < kGuideVoices; ++i) stop(i);
}

void GuideBank::refreshRotors() {
    for (uint64_t pending = activeMask; pending != 0; pending &= pending - 1) {
        const size_t i = size_t(__builtin_ctzll(pending));
        const double phase = lanes.phase[i];
        lanes.sine[i] = std::sin(phase);
        lanes.cosine[i] = std::cos(phase);
    }
}

float GuideBank::render(int32_t sound) {
    if (activeMask == 0) return 0.0f;

    const bool harmonics = sound != kSoftSine;
    // Cubing the factor divides the time constant by three: a held pluck falls to 1/e in 0.6 s.
    const float held = sound == kPluck ? decayFactor * decayFactor * decayFactor : decayFactor;
    // Groups reach up to the highest active slot: if that is slot 5, 64 - 58 = 6 slots round up to
    // 2 groups. The early return above keeps an empty mask away from the leading-zero count, which
    // is undefined for 0.
    const int groups = (kGuideVoices - __builtin_clzll(activeMask) + kWidth - 1) / kWidth;
    int32_t silent = 0;
    const float sum = static_cast<float>(
        __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")
            ? renderWide(lanes, voices.data(), groups, harmonics, held, releaseFactor, silent)
            : renderBase(lanes, voices.data(), groups, harmonics, held, releaseFactor, silent));
    if (silent != 0) {
        for (uint64_t pending = activeMask; pending != 0; pending &= pending - 1) {
            const int i = __builtin_ctzll(pending);
            if (lanes.envelope[size_t(i)] < kSilent) stop(i);
        }
    }
    if (--untilRefresh == 0) {
        untilRefresh = kRotorRefresh;
        refreshRotors();
    }
    // Soft limiting: a sum of 1 becomes 0.8 and 4 becomes 2, and the magnitude approaches 4
    // without passing it however many voices sound.
    return sum / (1.0f + 0.25f * std::fabs(sum));
}

int GuideBank::activeCount() const { return __builtin_popcountll(activeMask); }

}  // namespace ensemble
