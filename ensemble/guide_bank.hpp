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

struct GuideBank {
    std::array<GuideVoice, kGuideVoices> voices{};
    double sampleRate = 48000.0;
    float decayFactor = 0.99995f;   // per sample while the key is held
    float releaseFactor = 0.998f;   // per sample after the note-off
    uint32_t lastSerial = 0;

    // Sets the rate and its envelope factors and switches every voice off.
    void prepare(double rate);
};

}  // namespace ensemble
