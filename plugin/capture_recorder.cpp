#include "plugin/capture_recorder.hpp"

#include <algorithm>
#include <cmath>

namespace trevola {

using namespace ensemble;

void CaptureRecorder::update(double hostTempo) {
    const bool wanted = switchOn(ws.params[kRecord].load()) && !switchOn(ws.params[kBypass].load());
    if (!wanted) {
        if (armed) end();
        return;
    }
    if (armed) return;
    if (ws.captureBusy.load()) {
        // The previous recording still waits for the worker.
        ws.switchOff(kRecord);
        return;
    }

    count = 0;
    limited = false;
    clock = 0.0;
    if (std::isfinite(hostTempo)) {
        const float taken = static_cast<float>(std::clamp(hostTempo, minTempo(), maxTempo()));
        if (ws.params[kTempo].exchange(taken) != taken) ws.pendingHostUpdates.fetch_or(uint64_t{1} << kTempo);
    }
    tempo = ws.params[kTempo].load();
    armed = true;
    ws.captureBusy.store(true);
}

void CaptureRecorder::noteEvent(uint8_t status, uint8_t pitch, uint8_t velocity, bool on) {
    if (count >= kCaptureCapacity) {
        limited = true;
        return;
    }
    events[count++] = CapturedEvent{clock, pitch, velocity, uint32_t(status & 0x0F), uint8_t(on ? 1 : 0)};
}

void CaptureRecorder::advanceClock(double seconds) {
    clock += seconds;
    if (clock >= kCaptureSeconds) {
        ws.switchOff(kRecord);
        limited = true;
        end();
    }
}

void CaptureRecorder::end() {
    // Everything the worker reads is written before the request that hands it over.
    length = clock;
    armed = false;
    ws.requests.raise(Request::Capture);
}

void CaptureRecorder::drop() {
    // Its buffer was never handed over, so the worker cannot be reading it: lower the
    // flag that would otherwise keep the recorder from ever arming again.
    if (armed) ws.captureBusy.store(false);
    armed = false;
}

Phrase CaptureRecorder::phrase() const { return phraseFromCapture(events.data(), count, length, tempo, limited); }

}  // namespace trevola
