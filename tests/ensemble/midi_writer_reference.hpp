// The straightforward writer: events as records, a stable sort with a comparator, bytes
// appended one by one. Kept as the reference that the file writer must match byte for byte.
#pragma once

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "ensemble/files/byte_buffer.hpp"
#include "ensemble/records.hpp"

namespace reference {

// The status holds only the kind of event, with the channel kept apart, so that sorting by status
// never sorts by channel. The two are joined when the event is written.
struct Event {
    uint32_t tick;
    uint8_t status, channel, pitch, velocity;
};

// Splits v into 7-bit groups, lowest first, then writes them backwards with the high bit set on
// all but the last: 960 becomes 0x87 0x40, and 0 still gives one byte. Four groups need v below
// 2^28; ticks here reach at most 512 * 960 + 1.
inline void appendVarLen(ensemble::Bytes& out, uint32_t v) {
    uint8_t groups[4];
    int n = 0;
    do {
        groups[n++] = uint8_t(v & 0x7f);
        v >>= 7;
    } while (v != 0);
    while (n-- > 0) out.push_back(uint8_t(groups[n] | (n > 0 ? 0x80 : 0)));
}

inline ensemble::Bytes buildMidi(const ensemble::Phrase& phrase, int mode) {
    std::vector<Event> events;
    for (const ensemble::Note& n : phrase.notes) {
        // Mode 1 leaves out marked notes, mode 2 keeps only those, and other values keep
        // everything. A note skipped here is not validated, so it cannot make the export throw.
        if (mode == 1 && n.marked != 0) continue;
        if (mode == 2 && n.marked == 0) continue;
        if (!std::isfinite(n.start) || !std::isfinite(n.length) || n.start < 0 || n.length <= 0 ||
            n.start + n.length > 512 || n.pitch < 0 || n.pitch > 127 || n.channel < 0 ||
            n.channel > 15 || n.velocity < 1 || n.velocity > 127)
            throw std::runtime_error("Nota no valida al exportar.");
        const uint32_t on = uint32_t(std::round(n.start * 960));
        uint32_t off = uint32_t(std::round((n.start + n.length) * 960));
        // A note shorter than half a tick can round to no length at all; it gets one tick so that
        // its end follows its start.
        if (off <= on) off = on + 1;
        events.push_back({on, 0x90, uint8_t(n.channel), uint8_t(n.pitch), uint8_t(n.velocity)});
        events.push_back({off, 0x80, uint8_t(n.channel), uint8_t(n.pitch), 0});
    }
    if (events.empty()) throw std::runtime_error("Esta seleccion no tiene notas para exportar.");
    // On one tick, ends (0x80) go before starts (0x90), so a repeated pitch is closed before it
    // opens again. Other ties keep the order of the notes, which a byte-for-byte match depends on.
    std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
        return a.tick != b.tick ? a.tick < b.tick : a.status < b.status;
    });

    ensemble::Bytes track;
    // The clamp keeps the beat between 250000 and 2000000 microseconds, which fits the three bytes
    // written below.
    const double t = std::min(240.0, std::max(30.0, phrase.tempo));
    const uint32_t us = uint32_t(std::trunc(60000000.0 / t));
    for (uint8_t b : {0x00, 0xFF, 0x51, 0x03}) track.push_back(b);
    track.push_back(uint8_t(us >> 16));
    track.push_back(uint8_t(us >> 8));
    track.push_back(uint8_t(us));
    for (uint8_t b : {0x00, 0xFF, 0x58, 0x04}) track.push_back(b);
    track.push_back(uint8_t(phrase.numerator & 0xFF));
    // The denominator is stored as a power of two: 8 gives 3.
    track.push_back(uint8_t(std::trunc(std::log2(double(phrase.denominator)))));
    track.push_back(0x18);
    track.push_back(0x08);
    uint32_t previous = 0;
    for (const Event& e : events) {
        appendVarLen(track, e.tick - previous);
        previous = e.tick;
        track.push_back(uint8_t(e.status | e.channel));
        track.push_back(e.pitch);
        track.push_back(e.velocity);
    }
    for (uint8_t b : {0x00, 0xFF, 0x2F, 0x00}) track.push_back(b);

    // The last two header bytes, 0x03C0, are 960, the same ticks per beat used to scale the notes.
    ensemble::Bytes file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x03, 0xC0, 'M', 'T', 'r', 'k'};
    const uint32_t size = uint32_t(track.size());
    for (int shift = 24; shift >= 0; shift -= 8) file.push_back(uint8_t(size >> shift));
    file.insert(file.end(), track.begin(), track.end());
    return file;
}

}  // namespace reference
