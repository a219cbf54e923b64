// The recorder of the audio callback: notes played at the MIDI input go into a fixed
// buffer, which the worker turns into a melody once the recording ends.
//
// The buffer changes hands through a workspace flag and a request. `captureBusy` is
// raised here when a recording is armed and cleared by the worker when it is done with
// the buffer, so no new recording can overwrite a buffer the worker may still read.
// The `Capture` request is raised here, after every field of the recording is written,
// and taken by the worker before it reads any of them.
#include <algorithm>
#include <cmath>

#include "plugin/TrevolaPlugin.hpp"

START_NAMESPACE_DISTRHO

using namespace ensemble;

void TrevolaPlugin::updateRecording() {
    const bool wanted = switchOn(ws.params[kRecord].load()) && !switchOn(ws.params[kBypass].load());
    if (!wanted) {
        if (recording) endRecording();
        return;
    }
    if (recording) return;
    if (ws.captureBusy.load()) {
        // The previous recording still waits for the worker.
        ws.switchOff(kRecord);
        return;
    }

    captureCount = 0;
    captureLimited = false;
    captureClock = 0.0;
    // The host's tempo is taken once, when the recording starts.
    const TimePosition& position = getTimePosition();
    if (position.bbt.valid && std::isfinite(position.bbt.beatsPerMinute)) {
        const float tempo = static_cast<float>(std::clamp(position.bbt.beatsPerMinute, minTempo(), maxTempo()));
        if (ws.params[kTempo].exchange(tempo) != tempo) ws.pendingHostUpdates.fetch_or(uint64_t{1} << kTempo);
    }
    captureTempo = ws.params[kTempo].load();
    recording = true;
    ws.captureBusy.store(true);
}

void TrevolaPlugin::recordNoteEvent(uint8_t status, uint8_t pitch, uint8_t velocity, bool on) {
    if (captureCount >= kCaptureCapacity) {
        captureLimited = true;
        return;
    }
    captureEvents[captureCount++] = CapturedEvent{captureClock, pitch, velocity, uint32_t(status & 0x0F),
                                                  uint8_t(on ? 1 : 0)};
}

void TrevolaPlugin::advanceCaptureClock(double seconds) {
    captureClock += seconds;
    if (captureClock >= kCaptureSeconds) {
        ws.switchOff(kRecord);
        captureLimited = true;
        endRecording();
    }
}

void TrevolaPlugin::endRecording() {
    // Everything the worker reads is written before the flag that hands it over.
    captureLength = captureClock;
    recording = false;
    ws.requests.raise(trevola::Request::Capture);
}

Phrase TrevolaPlugin::capturedPhrase() const {
    return phraseFromCapture(captureEvents.data(), captureCount, captureLength, captureTempo, captureLimited);
}

END_NAMESPACE_DISTRHO
