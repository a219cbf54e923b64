// The recorder of the audio callback: notes played at the MIDI input go into a fixed
// buffer, which the worker turns into a melody once the recording ends.
//
// The buffer changes hands through a workspace flag and a request. `captureBusy` is
// raised here when a recording is armed and cleared by the worker when it is done with
// the buffer, so no new recording can overwrite a buffer the worker may still read.
// The `Capture` request is raised here, after every field of the recording is written,
// and taken by the worker before it reads any of them.
#pragma once

#include <array>
#include <cstdint>

#include "ensemble/sound/capture.hpp"
#include "plugin/workspace.hpp"

namespace trevola {

class CaptureRecorder {
public:
    explicit CaptureRecorder(Workspace& workspace) : ws(workspace) {}

    // --- Audio thread.

    // Once per block, before playback is set up: arms or ends a recording as the
    // `record` and `bypass` switches say. `hostTempo` is the host's tempo in BPM, or
    // anything not finite when the host gives none; it is taken once, when arming.
    void update(double hostTempo);
    bool recording() const { return armed; }
    // A note message from the MIDI input, while recording.
    void noteEvent(uint8_t status, uint8_t pitch, uint8_t velocity, bool on);
    // Once per sample while recording.
    void advanceClock(double seconds);
    // The host restarts processing: a recording in progress is dropped.
    void drop();

    // The last recording as a melody (throws when it holds no melodic note). Only
    // meaningful while the audio thread leaves the buffer alone: after taking the
    // `Capture` request and before clearing `captureBusy`, or between blocks.
    ensemble::Phrase phrase() const;

private:
    void end();

    Workspace& ws;
    // Owned by the audio thread while `armed` is set; the worker reads them once the
    // `Capture` request hands them over and until it clears `captureBusy`.
    bool armed = false;
    double clock = 0.0;  // seconds since the recording was armed
    uint32_t count = 0;
    std::array<ensemble::CapturedEvent, ensemble::kCaptureCapacity> events{};
    bool limited = false;
    double length = 0.0;
    double tempo = 100.0;
};

}  // namespace trevola
