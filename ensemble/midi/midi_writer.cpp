#include "ensemble/midi/midi_writer.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace ensemble {

namespace {

constexpr uint8_t kNoteOff = 0x80;
constexpr uint8_t kNoteOn = 0x90;
constexpr double kMaxExportBeats = 512.0;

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

size_t varLenSize(uint32_t v) { return v < 1u << 7 ? 1 : v < 1u << 14 ? 2 : v < 1u << 21 ? 3 : 4; }

// A note-on or note-off waiting to be written: its tick in the upper half, the index of its
// note in the lower (a phrase never comes near 2^32 notes), so that ordering the values orders
// by tick and then by the phrase's order.
uint32_t tickOfPending(uint64_t e) { return uint32_t(e >> 32); }
uint32_t noteOfPending(uint64_t e) { return uint32_t(e); }

// Visits every event in file order: by tick, every note-off at a tick before every note-on at
// that tick, and events of one kind at one tick in the order of the phrase's notes. Both lists
// are sorted, so merging them with ties going to the note-offs gives exactly that order.
template <class Visit>
void inFileOrder(const std::vector<uint64_t>& ons, const std::vector<uint64_t>& offs, Visit&& visit) {
    size_t i = 0, j = 0;
    while (i < ons.size() || j < offs.size()) {
        if (j < offs.size() && (i == ons.size() || tickOfPending(offs[j]) <= tickOfPending(ons[i])))
            visit(offs[j++], kNoteOff);
        else
            visit(ons[i++], kNoteOn);
    }
}

void putBigEndian32(uint8_t* out, uint32_t v) {
    out[0] = uint8_t(v >> 24);
    out[1] = uint8_t(v >> 16);
    out[2] = uint8_t(v >> 8);
    out[3] = uint8_t(v);
}

uint32_t microsecondsPerQuarter(double tempo) {
    // NaN falls to the slow end rather than into an undefined conversion.
    const double t = !(tempo >= minTempo()) ? minTempo() : tempo > maxTempo() ? maxTempo() : tempo;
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
    // The note-ons and the note-offs are listed apart, each sorted on its own and merged
    // while writing: a phrase's notes mostly come in start order, so the note-ons usually need
    // no sorting at all, and no list of all events is ever built.
    std::vector<uint64_t> ons, offs;
    ons.reserve(phrase.notes.size());
    offs.reserve(phrase.notes.size());
    for (size_t index = 0; index < phrase.notes.size(); ++index) {
        const Note& n = phrase.notes[index];
        if (!takes(exportMode, n)) continue;
        if (!exportable(n)) throw std::runtime_error("Nota no valida al exportar.");
        const uint32_t on = tickOf(n.start);
        uint32_t off = tickOf(n.start + n.length);
        if (off <= on) off = on + 1;
        ons.push_back(uint64_t(on) << 32 | index);
        offs.push_back(uint64_t(off) << 32 | index);
    }
    if (ons.empty()) throw std::runtime_error("Esta seleccion no tiene notas para exportar.");
    if (!std::is_sorted(ons.begin(), ons.end())) std::sort(ons.begin(), ons.end());
    if (!std::is_sorted(offs.begin(), offs.end())) std::sort(offs.begin(), offs.end());

    static const uint8_t kHeader[] = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x03, 0xC0,
                                      'M', 'T', 'r', 'k', 0, 0, 0, 0};
    constexpr size_t kHeaderSize = sizeof(kHeader);
    constexpr size_t kMetaSize = 7 + 8;      // tempo and time signature
    constexpr size_t kEndSize = 4;           // end of track
    size_t eventBytes = 0;
    uint32_t previous = 0;
    inFileOrder(ons, offs, [&](uint64_t e, uint8_t) {
        eventBytes += varLenSize(tickOfPending(e) - previous) + 3;
        previous = tickOfPending(e);
    });
    Bytes file(kHeaderSize + kMetaSize + eventBytes + kEndSize);
    uint8_t* const begin = file.data();
    std::copy(std::begin(kHeader), std::end(kHeader), begin);
    uint8_t* out = begin + kHeaderSize;

    const uint32_t us = microsecondsPerQuarter(phrase.tempo);
    const uint8_t tempo[] = {0x00, 0xFF, 0x51, 0x03, uint8_t(us >> 16), uint8_t(us >> 8), uint8_t(us)};
    out = std::copy(std::begin(tempo), std::end(tempo), out);
    const uint8_t metre[] = {0x00, 0xFF, 0x58, 0x04, uint8_t(phrase.numerator & 0xFF),
                             denominatorPower(phrase.denominator), 0x18, 0x08};
    out = std::copy(std::begin(metre), std::end(metre), out);

    previous = 0;
    inFileOrder(ons, offs, [&](uint64_t e, uint8_t status) {
        const uint32_t tick = tickOfPending(e);
        putVarLen(out, tick - previous);
        previous = tick;
        const Note& n = phrase.notes[noteOfPending(e)];
        out[0] = uint8_t(status | n.channel);
        out[1] = uint8_t(n.pitch);
        out[2] = status == kNoteOn ? uint8_t(n.velocity) : 0;
        out += 3;
    });
    static const uint8_t kEnd[] = {0x00, 0xFF, 0x2F, 0x00};
    out = std::copy(std::begin(kEnd), std::end(kEnd), out);

    putBigEndian32(begin + 18, uint32_t(size_t(out - begin) - kHeaderSize));
    return file;
}

}  // namespace ensemble
