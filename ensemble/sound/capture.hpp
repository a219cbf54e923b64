// A melody played on a MIDI keyboard: the events the audio thread records, and
// their conversion into a phrase on the worker.
#pragma once

#include <cstdint>

#include "ensemble/records.hpp"

namespace ensemble {

struct CapturedEvent {
    double time = 0.0;      // seconds from the start of the recording
    uint32_t pitch = 0;     // 0..127
    uint32_t velocity = 0;  // 0..127
    uint32_t channel = 0;   // 0..15
    uint8_t on = 0;         // 1 for a note-on with velocity > 0
};

// A recording keeps at most this many events and lasts at most this long.
constexpr uint32_t kCaptureCapacity = 8192;
constexpr double kCaptureSeconds = 60.0;

// The notes of `count` recorded events, paired first-in first-out per channel and
// pitch; notes still held are closed at `length` seconds. Positions are converted to
// beats at `tempo`. Channel 10 (drums) is dropped. Throws std::runtime_error with the
// user's message when no melodic note remains.
Phrase phraseFromCapture(const CapturedEvent* events, uint32_t count, double length, double tempo,
                         bool limited);

}  // namespace ensemble
