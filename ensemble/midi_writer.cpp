#include "ensemble/midi_writer.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace ensemble {

namespace {

constexpr uint8_t kNoteOff = 0x80;
constexpr uint8_t kNoteOn = 0x90;
constexpr double kMaxExportBeats = 512.0;

// One event per 64 bits: tick (0..31), status (32..39), channel (40..47), pitch (48..55),
// velocity (56..63).
uint64_t packEvent(uint32_t tick, uint8_t status, uint32_t channel, uint32_t pitch, uint32_t velocity) {
    return uint64_t(tick) | uint64_t(status) << 32 | uint64_t(channel) << 40 | uint64_t(pitch) << 48 |
           uint64_t(velocity) << 56;
}

bool takes(int exportMode, const Note& n) {
    if (exportMode == kExportUnmarked) return n.marked == 0;
    if (exportMode == kExportMarked) return n.marked != 0;
    return true;
}

// Pitch and channel are compared as unsigned, so negative values are refused too.
bool exportable(const Note& n) {
    return std::isfinite(n.start) && std::isfinite(n.length) && n.start >= 0.0 && n.length > 0.0 &&
           n.start + n.length <= kMaxExportBeats && uint32_t(n.pitch) <= 127u &&
           uint32_t(n.channel) <= 15u && n.velocity >= 1 && n.velocity <= 127;
}

// Ticks at most 512 beats: llround rounds halves away from zero as the file format expects.
uint32_t tickOf(double beats) { return uint32_t(std::llround(beats * kTicksPerBeat)); }

void putVarLen(uint8_t*& out, uint32_t v) {
    if (v >= 1u << 21) *out++ = uint8_t(0x80 | (v >> 21 & 0x7f));
    if (v >= 1u << 14) *out++ = uint8_t(0x80 | (v >> 14 & 0x7f));
    if (v >= 1u << 7) *out++ = uint8_t(0x80 | (v >> 7 & 0x7f));
    *out++ = uint8_t(v & 0x7f);
}

void putBigEndian32(uint8_t* out, uint32_t v) {
    out[0] = uint8_t(v >> 24);
    out[1] = uint8_t(v >> 16);
    out[2] = uint8_t(v >> 8);
    out[3] = uint8_t(v);
}

uint32_t microsecondsPerQuarter(double tempo) {
    // NaN falls to the slow end rather than into an undefined conversion.
    const double t = !(tempo >= 30.0) ? 30.0 : tempo > 240.0 ? 240.0 : tempo;
    return uint32_t(std::trunc(60000000.0 / t));
}

// trunc(log2(d)) for the metre's denominator; a denominator that is not positive (never
// produced by the readers) is written as a quarter.
uint8_t denominatorPower(int32_t denominator) {
    if (denominator <= 0) return 2;
    uint8_t power = 0;
    for (uint32_t d = uint32_t(denominator); d > 1; d >>= 1) ++power;
    return power;
}

}  // namespace

Bytes buildMidi(const Phrase& phrase, int exportMode) {
    // Events are sorted by tick, note-offs before note-ons at the same tick, and otherwise
    // in the order of the phrase's notes. A key of (tick, on bit, position) is unique, so a
    // plain sort of the keys gives exactly that stable order.
    std::vector<uint64_t> events;
    std::vector<uint64_t> keys;
    events.reserve(phrase.notes.size() * 2);
    keys.reserve(phrase.notes.size() * 2);
    for (const Note& n : phrase.notes) {
        if (!takes(exportMode, n)) continue;
        if (!exportable(n)) throw std::runtime_error("Nota no valida al exportar.");
        const uint32_t on = tickOf(n.start);
        uint32_t off = tickOf(n.start + n.length);
        if (off <= on) off = on + 1;
        const uint32_t channel = uint32_t(n.channel), pitch = uint32_t(n.pitch);
        keys.push_back(uint64_t(on) << 33 | uint64_t(1) << 32 | events.size());
        events.push_back(packEvent(on, kNoteOn, channel, pitch, uint32_t(n.velocity)));
        keys.push_back(uint64_t(off) << 33 | events.size());
        events.push_back(packEvent(off, kNoteOff, channel, pitch, 0));
    }
    if (events.empty()) throw std::runtime_error("Esta seleccion no tiene notas para exportar.");
    std::sort(keys.begin(), keys.end());

    static const uint8_t kHeader[] = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x03, 0xC0,
                                      'M', 'T', 'r', 'k', 0, 0, 0, 0};
    constexpr size_t kHeaderSize = sizeof(kHeader);
    constexpr size_t kMetaSize = 7 + 8;      // tempo and time signature
    constexpr size_t kEndSize = 4;           // end of track
    constexpr size_t kMaxEventSize = 4 + 3;  // longest delta and three bytes
    Bytes file(kHeaderSize + kMetaSize + events.size() * kMaxEventSize + kEndSize);
    uint8_t* const begin = file.data();
    std::copy(std::begin(kHeader), std::end(kHeader), begin);
    uint8_t* out = begin + kHeaderSize;

    const uint32_t us = microsecondsPerQuarter(phrase.tempo);
    const uint8_t tempo[] = {0x00, 0xFF, 0x51, 0x03, uint8_t(us >> 16), uint8_t(us >> 8), uint8_t(us)};
    out = std::copy(std::begin(tempo), std::end(tempo), out);
    const uint8_t metre[] = {0x00, 0xFF, 0x58, 0x04, uint8_t(phrase.numerator & 0xFF),
                             denominatorPower(phrase.denominator), 0x18, 0x08};
    out = std::copy(std::begin(metre), std::end(metre), out);

    uint32_t previous = 0;
    for (const uint64_t key : keys) {
        const uint64_t e = events[uint32_t(key)];
        const uint32_t tick = uint32_t(e);
        putVarLen(out, tick - previous);
        previous = tick;
        out[0] = uint8_t(e >> 32 | e >> 40);  // status | channel
        out[1] = uint8_t(e >> 48);
        out[2] = uint8_t(e >> 56);
        out += 3;
    }
    static const uint8_t kEnd[] = {0x00, 0xFF, 0x2F, 0x00};
    out = std::copy(std::begin(kEnd), std::end(kEnd), out);

    file.resize(size_t(out - begin));
    putBigEndian32(begin + 18, uint32_t(file.size() - kHeaderSize));
    return file;
}

}  // namespace ensemble
