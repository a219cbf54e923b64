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

// sin and cos of a voice's phase, carried along by rotation so that a sample costs a
// few multiplications instead of three calls to sin. It is refreshed from `phase`
// every kRotorRefresh samples, long before rounding could drift by more than ~1e-13.
struct GuideRotor {
    double sine = 0.0;
    double cosine = 1.0;
    double stepSine = 0.0;
    double stepCosine = 1.0;
    uint32_t untilRefresh = 0;
};

constexpr uint32_t kRotorRefresh = 128;

// Every operation runs on the audio thread: no allocation, fixed scans of 64 slots.
struct GuideBank {
    std::array<GuideVoice, kGuideVoices> voices{};
    double sampleRate = 48000.0;
    float decayFactor = 0.99995f;   // per sample while the key is held
    float releaseFactor = 0.998f;   // per sample after the note-off
    uint32_t lastSerial = 0;

    // Derived from `voices`, kept in step by the operations below (change voices
    // only through them): bit i is set while voices[i].active, so that a silent
    // bank costs nothing, and each voice's rotor.
    uint64_t activeMask = 0;
    std::array<GuideRotor, kGuideVoices> rotors{};

    // Sets the rate and its envelope factors and switches every voice off.
    void prepare(double rate);

    void noteOn(int32_t pitch, int32_t channel, int32_t velocity);
    void noteOff(int32_t pitch, int32_t channel);
    void releaseAll();  // every voice fades out
    void silence();     // every voice stops at once

    // One output sample of every sounding voice; `sound` is a GuideSound.
    float render(int32_t sound);

    int activeCount() const;
};

}  // namespace ensemble
