#include "ensemble/guide_bank.hpp"

#include <cmath>

namespace ensemble {

namespace {

// A held note falls to 1/e in 1.8 s, a released one in 45 ms.
constexpr double kDecaySeconds = 1.8;
constexpr double kReleaseSeconds = 0.045;

constexpr double kTwoPi = 6.283185307179586;
constexpr double kTwoPiA4 = 2764.601535159018;  // 2 pi x 440 Hz
constexpr double kHarmonicLimit = 2.8;          // radians per sample; above it a partial would alias
constexpr float kSilent = 0.00003f;

void refresh(GuideRotor& r, double phase) {
    r.sine = std::sin(phase);
    r.cosine = std::cos(phase);
    r.untilRefresh = kRotorRefresh;
}

}  // namespace

void GuideBank::prepare(double rate) {
    sampleRate = rate;
    decayFactor = static_cast<float>(std::exp(-1.0 / (kDecaySeconds * rate)));
    releaseFactor = static_cast<float>(std::exp(-1.0 / (kReleaseSeconds * rate)));
    for (GuideVoice& v : voices) v.active = false;
    activeMask = 0;
}

void GuideBank::noteOn(int32_t pitch, int32_t channel, int32_t velocity) {
    int slot;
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

    GuideRotor& r = rotors[size_t(slot)];
    r.stepSine = std::sin(v.step);
    r.stepCosine = std::cos(v.step);
    refresh(r, 0.0);
}

void GuideBank::noteOff(int32_t pitch, int32_t channel) {
    GuideVoice* oldest = nullptr;
    for (GuideVoice& v : voices) {
        if (!v.active || v.released || v.pitch != pitch || v.channel != channel) continue;
        if (oldest == nullptr || v.serial < oldest->serial) oldest = &v;
    }
    if (oldest != nullptr) oldest->released = true;
}

void GuideBank::releaseAll() {
    for (GuideVoice& v : voices) v.released = true;
}

void GuideBank::silence() {
    for (GuideVoice& v : voices) v.active = false;
    activeMask = 0;
}

float GuideBank::render(int32_t sound) {
    float sum = 0.0f;
    if (activeMask == 0) return sum;

    const bool harmonics = sound != kSoftSine;
    const float held = sound == kPluck ? decayFactor * decayFactor * decayFactor : decayFactor;
    for (uint64_t pending = activeMask; pending != 0; pending &= pending - 1) {
        const int i = __builtin_ctzll(pending);
        GuideVoice& v = voices[size_t(i)];
        GuideRotor& r = rotors[size_t(i)];

        // r.sine and r.cosine are sin and cos of v.phase; the partials follow from
        // sin 2x = 2 sin x cos x and sin 3x = sin x (3 - 4 sin^2 x).
        const double sn = r.sine;
        float s = static_cast<float>(sn);
        if (harmonics) {
            if (2.0 * v.step < kHarmonicLimit) s += 0.28 * (2.0 * sn * r.cosine);
            if (3.0 * v.step < kHarmonicLimit) s += 0.12 * (sn * (3.0 - 4.0 * sn * sn));
        }
        sum += s * v.envelope * v.gain * 0.14f;

        v.phase += v.step;
        if (v.phase > kTwoPi) v.phase -= kTwoPi;
        if (--r.untilRefresh == 0) {
            refresh(r, v.phase);
        } else {
            const double c = r.cosine;
            r.sine = sn * r.stepCosine + c * r.stepSine;
            r.cosine = c * r.stepCosine - sn * r.stepSine;
        }

        v.envelope *= v.released ? releaseFactor : held;
        if (v.envelope < kSilent) {
            v.active = false;
            activeMask &= ~(uint64_t{1} << i);
        }
    }
    return sum / (1.0f + 0.25f * std::fabs(sum));
}

int GuideBank::activeCount() const { return __builtin_popcountll(activeMask); }

}  // namespace ensemble
