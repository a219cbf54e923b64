// The audio callback: the host's MIDI goes to the keyboard and the recorder, and on to
// the instrument after the plug-in; the block is rendered by the player in spans between
// MIDI events, on the song's transport when it is followed; and parameter changes made
// on other threads are reported to the host. It never takes a lock, allocates, waits or
// touches a file.
#include <algorithm>
#include <cmath>
#include <limits>

#include "plugin/TrevolaPlugin.hpp"

START_NAMESPACE_DISTRHO

using namespace ensemble;

namespace {

constexpr uint8_t kAllSoundOff = 120;
constexpr uint8_t kAllNotesOff = 123;
constexpr double kMaxHostTempo = 1000.0;

}  // namespace

void TrevolaPlugin::reportHostUpdates() {
    uint64_t updates = ws.pendingHostUpdates.exchange(0);
    for (uint32_t i = 0; updates != 0 && i < kParameterCount; ++i, updates >>= 1)
        if (updates & 1u) requestParameterValueChange(kHostParameterOffset + i, ws.params[i].load());
}

double TrevolaPlugin::hostTempo() const {
    const TimePosition& position = getTimePosition();
    return position.bbt.valid ? position.bbt.beatsPerMinute : std::numeric_limits<double>::quiet_NaN();
}

trevola::HostClock TrevolaPlugin::hostClock() {
    trevola::HostClock clock;
    if (!switchOn(ws.params[kHostSync].load())) {
        ws.tempoFromHost.store(false, std::memory_order_relaxed);
        return clock;
    }
    const TimePosition& position = getTimePosition();
    const TimePosition::BarBeatTick& bbt = position.bbt;
    clock.rolling = position.playing;
    // A position no host in order reports (a tempo beyond any song's, a count that
    // overflows) is taken as no bars and beats at all.
    const double beat = (static_cast<double>(bbt.bar) - 1) * static_cast<double>(bbt.beatsPerBar) + (static_cast<double>(bbt.beat) - 1) +
                        bbt.tick / bbt.ticksPerBeat;
    if (bbt.valid && bbt.beatsPerMinute > 0.0 && bbt.beatsPerMinute <= kMaxHostTempo && bbt.ticksPerBeat > 0.0 &&
        bbt.beatsPerBar > 0.0f && std::isfinite(beat)) {
        clock.tempo = bbt.beatsPerMinute;
        clock.beat = beat;
        followHostTempo(bbt.beatsPerMinute);
    } else {
        // A host that counts only frames: its position in beats at the typed tempo.
        clock.beat = static_cast<double>(position.frame) / getSampleRate() * ws.params[kTempo].load() / 60.0;
    }
    ws.tempoFromHost.store(clock.tempo > 0.0, std::memory_order_relaxed);
    return clock;
}

void TrevolaPlugin::followHostTempo(double bpm) {
    const float taken = conformParameter(kTempo, static_cast<float>(std::clamp(bpm, minTempo(), maxTempo())));
    if (ws.params[kTempo].exchange(taken) == taken) return;
    ws.pendingHostUpdates.fetch_or(uint64_t{1} << kTempo);
    // Lock-free: the worker looks for it on its own within its polling interval.
    ws.requests.raise(trevola::Request::HostTempo);
}

bool TrevolaPlugin::write(uint32_t frame, uint8_t status, uint8_t data1, uint8_t data2) {
    MidiEvent event;
    event.frame = frame;
    event.size = 3;
    event.data[0] = status;
    event.data[1] = data1;
    event.data[2] = data2;
    event.data[3] = 0;
    event.dataExt = nullptr;
    return writeMidiEvent(event);
}

void TrevolaPlugin::handleMidi(const MidiEvent& event) {
    const uint8_t* data = event.size > MidiEvent::kDataSize ? event.dataExt : event.data;
    if (data == nullptr || event.size == 0) return;
    // What the musician plays goes on to the instrument after the plug-in, as it did
    // when the plug-in had no MIDI output of its own and the host passed it by.
    writeMidiEvent(event);
    if (event.size < 3) return;

    const uint8_t status = data[0];
    const uint8_t kind = status & 0xF0;
    if (kind == 0xB0) {
        if (data[1] == kAllNotesOff || data[1] == kAllSoundOff) player.releaseKeyboard();
        return;
    }
    if (kind != 0x90 && kind != 0x80) return;
    if (data[1] >= 0x80 || data[2] >= 0x80) return;

    const bool on = kind == 0x90 && data[2] > 0;
    player.keyboardNote(data[1], status & 0x0F, data[2], on);
    if (recorder.recording()) recorder.noteEvent(status, data[1], data[2], on);
}

void TrevolaPlugin::renderSpan(float** outputs, uint32_t from, uint32_t to) {
    const double secondsPerSample = 1.0 / getSampleRate();
    for (uint32_t i = from; i < to && recorder.recording(); ++i) recorder.advanceClock(secondsPerSample);
    player.render(outputs[0], outputs[1], from, to);
}

void TrevolaPlugin::run(const float**, float** outputs, uint32_t frames, const MidiEvent* midiEvents,
                        uint32_t midiEventCount) {
    ws.blocksRun.fetch_add(1, std::memory_order_relaxed);
    // The host's values for this block are in: later changes are the user's.
    ws.closeRestoreWindow();
    reportHostUpdates();
    const ProposalSet* const set = ws.announceInUse();
    recorder.update(hostTempo());
    player.beginBlock(set, getSampleRate(), hostClock());

    // An event sounds from its frame on; one that comes after a later one, from there.
    uint32_t done = 0;
    for (uint32_t m = 0; m < midiEventCount && midiEvents[m].frame < frames; ++m) {
        if (midiEvents[m].frame > done) {
            renderSpan(outputs, done, midiEvents[m].frame);
            done = midiEvents[m].frame;
        }
        handleMidi(midiEvents[m]);
    }
    renderSpan(outputs, done, frames);

    player.endBlock();
    // `inUse` keeps naming this set until the next block announces one: freed earlier,
    // its memory could come back as the next set and pass for the one still playing.
    reportHostUpdates();
}

END_NAMESPACE_DISTRHO
