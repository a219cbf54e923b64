/*
 * Turns a stream of note-on and note-off events into notes measured in beats. Each note-on waits
 * in the queue of its channel and pitch until a note-off takes the oldest one, and whatever still
 * waits at the end is closed at the recording's length. Notes are stored as they close, so the
 * result is not sorted by start.
 */
#include "ensemble/sound/capture.hpp"

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace ensemble {

namespace {

constexpr uint32_t kKeys = 16 * 128;  // channel x 128 + pitch
constexpr int32_t kDrumChannel = 9;

struct OpenNote {
    double time;
    uint32_t velocity;
};

// The open notes of every key, each a first-in first-out queue.
class OpenNotes {
public:
    OpenNotes() : queues(kKeys), heads(kKeys, 0) {}

    void open(uint32_t key, OpenNote note) { queues[key].push_back(note); }
    bool empty(uint32_t key) const { return heads[key] == queues[key].size(); }
    // Call only when empty() is false. The head moves on while the entry stays stored, so nothing
    // is shifted.
    OpenNote takeOldest(uint32_t key) { return queues[key][heads[key]++]; }

private:
    std::vector<std::vector<OpenNote>> queues;
    std::vector<size_t> heads;
};

}  // namespace

Phrase phraseFromCapture(const CapturedEvent* events, uint32_t count, double length, double tempo,
                         bool limited) {
    Phrase phrase;
    phrase.tempo = tempo;
    phrase.numerator = 4;
    phrase.denominator = 4;

    OpenNotes open;
    auto close = [&](uint32_t key, double t) {
        if (open.empty(key)) return;
        const OpenNote on = open.takeOldest(key);
        Note n;
        n.start = on.time * tempo / 60.0;
        // At 120 beats per minute a key held for 0.5 s gives 1 beat; a zero or negative span
        // becomes one tick, so no note ends up without length.
        n.length = std::max((t - on.time) * tempo / 60.0, 1.0 / kTicksPerBeat);
        n.pitch = int32_t(key % 128);
        n.channel = int32_t(key / 128);
        n.velocity = int32_t(on.velocity);
        n.id = uint32_t(phrase.notes.size());
        n.marked = 0;
        // The drop comes after the take, so drum queues still drain and the final loop over held
        // notes ends.
        if (n.channel == kDrumChannel) return;
        phrase.notes.push_back(n);
    };

    const uint32_t n = std::min(count, kCaptureCapacity);
    for (uint32_t i = 0; i < n; ++i) {
        const CapturedEvent& e = events[i];
        if (e.channel >= 16 || e.pitch >= 128) continue;  // never recorded; guards the key
        const uint32_t key = e.channel * 128 + e.pitch;
        if (e.on)
            open.open(key, OpenNote{e.time, e.velocity});
        else
            close(key, e.time);
    }
    for (uint32_t key = 0; key < kKeys; ++key)
        while (!open.empty(key)) close(key, length);

    if (phrase.notes.empty())
        throw std::runtime_error("No se recibieron notas MIDI. Usa un controlador o importa .mid.");
    if (limited) phrase.notice = "Grabacion limitada a 60 segundos / 8192 eventos. ";
    return phrase;
}

}  // namespace ensemble
