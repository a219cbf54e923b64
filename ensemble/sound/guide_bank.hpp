// The guide synthesizer: a small polyphonic bank of decaying sine voices.
#pragma once

#include <array>
#include <cstdint>

namespace ensemble {

struct GuideVoice {
    bool active = false;
    bool released = false;
    int32_t pitch = 0;
    int32_t channel = 0;
    uint32_t serial = 0;  // smaller means older
    double phase = 0.0;   // radians, kept in 0..2*pi
    double step = 0.0;    // radians per sample
    float envelope = 0.0f;
    float gain = 0.0f;
};

constexpr int kGuideVoices = 64;

// The three sounds of the `sound` parameter.
enum GuideSound : int32_t { kPianoGuide = 0, kPluck = 1, kSoftSine = 2 };

// How often the rotating oscillators are set back onto sin and cos of the phase, long
// before rounding could drift by more than ~1e-13.
constexpr uint32_t kRotorRefresh = 128;

// The voices' working state laid out lane by lane, so that one sample of several
// voices is a handful of vector operations. Slot i of every array belongs to voices[i].
// sine and cosine carry sin and cos of the phase along by rotation, which makes a
// sample a few multiplications instead of three calls to sin. A silent slot keeps
// zeros in `weight` and `step` and its last envelope, so it adds nothing, keeps its
// phase and envelope as they were, and never turns subnormal.
struct alignas(64) GuideLanes {
    alignas(64) std::array<double, kGuideVoices> sine{};
    alignas(64) std::array<double, kGuideVoices> cosine{};
    alignas(64) std::array<double, kGuideVoices> stepSine{};
    alignas(64) std::array<double, kGuideVoices> stepCosine{};
    alignas(64) std::array<double, kGuideVoices> phase{};
    alignas(64) std::array<double, kGuideVoices> step{};
    alignas(64) std::array<double, kGuideVoices> weight{};   // gain x 0.14 while active, else 0
    alignas(64) std::array<double, kGuideVoices> octave{};   // 0.28 below the aliasing limit, else 0
    alignas(64) std::array<double, kGuideVoices> twelfth{};  // 0.12 below the aliasing limit, else 0
    alignas(64) std::array<float, kGuideVoices> envelope{};
    alignas(64) std::array<int32_t, kGuideVoices> live{};      // -1 while active
    alignas(64) std::array<int32_t, kGuideVoices> released{};  // -1 once released
};

// Every operation runs on the audio thread: no allocation, fixed scans of 64 slots.
struct GuideBank {
    std::array<GuideVoice, kGuideVoices> voices{};
    double sampleRate = 48000.0;
    float decayFactor = 0.99995f;   // per sample while the key is held
    float releaseFactor = 0.998f;   // per sample after the note-off
    uint32_t lastSerial = 0;

    // Derived from `voices`, kept in step by the operations below (change voices
    // only through them): bit i is set while voices[i].active, so that a silent
    // bank costs nothing, and the lanes, from which render writes every voice's
    // phase and envelope back into `voices` after every sample.
    uint64_t activeMask = 0;
    uint32_t untilRefresh = kRotorRefresh;
    GuideLanes lanes{};

    // Sets the rate and its envelope factors and switches every voice off.
    void prepare(double rate);

    void noteOn(int32_t pitch, int32_t channel, int32_t velocity);
    void noteOff(int32_t pitch, int32_t channel);
    void releaseAll();  // every voice fades out
    void silence();     // every voice stops at once

    // One output sample of every sounding voice; `sound` is a GuideSound.
    float render(int32_t sound);

    int activeCount() const;

private:
    void stop(int slot);
    void refreshRotors();
};

}  // namespace ensemble
