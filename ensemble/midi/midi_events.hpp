// The events of one track chunk, decoded one at a time: delta times summed into the track's
// running tick, running status resolved, and every event told by what a reader does with it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ensemble/midi/midi_refusals.hpp"

namespace ensemble {

struct MidiEvent {
    enum class Kind : uint8_t {
        NoteOn,        // channel, pitch, velocity 1..127
        NoteOff,       // channel, pitch; a note-on of velocity 0 is one too
        Program,       // channel, program
        OtherChannel,  // pressure, controller, pitch bend
        SysEx,
        Tempo,         // perQuarter, never 0
        Metre,         // numerator 1..32 and denominator 1..32, 4 for values out of range
        Meta,          // any other meta event: its type and data
    };
    Kind kind = Kind::Meta;
    uint64_t tick = 0;
    uint8_t channel = 0;  // 0..15
    uint8_t pitch = 0;    // the note's pitch, or the program
    uint8_t velocity = 0;
    uint8_t metaType = 0;
    uint32_t perQuarter = 0;  // microseconds per quarter note
    int32_t numerator = 4, denominator = 4;
    const uint8_t* data = nullptr;  // a meta event's data, `length` bytes
    uint32_t length = 0;
};

// Throws std::runtime_error with the message to show at the first event that cannot be read.
class TrackEvents {
public:
    // A running tick past `tickLimit` is refused ("Pista demasiado larga.").
    TrackEvents(const uint8_t* begin, const uint8_t* end, uint64_t tickLimit)
        : p_(begin), end_(end), tickLimit_(tickLimit) {}

    // The next event, or false at the end of the track (its chunk's end or an end-of-track
    // event: what follows that is ignored).
    bool next(MidiEvent& event);

    // The running tick: once next() said false, the track's final tick (0 for an empty track).
    uint64_t tick() const { return tick_; }

private:
    // A variable-length number of at most four bytes; `p` is advanced past it.
    static uint32_t readVariable(const uint8_t*& p, const uint8_t* end);

    const uint8_t* p_;
    const uint8_t* const end_;
    const uint64_t tickLimit_;
    uint64_t tick_ = 0;
    uint8_t running_ = 0;  // 0: no running status
};

// Defined here and always inlined into the loop that reads a track: a 4 MiB file holds about
// a million events, and a call for each doubled the time of a whole reading.
inline uint32_t TrackEvents::readVariable(const uint8_t*& p, const uint8_t* end) {
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
        if (p == end) midirefusal::fail(midirefusal::kMalformed);
        const uint8_t b = *p++;
        value = value << 7 | (b & 0x7Fu);
        if (!(b & 0x80u)) return value;
    }
    midirefusal::fail(midirefusal::kBadDelta);
}

__attribute__((always_inline)) inline bool TrackEvents::next(MidiEvent& event) {
    const uint8_t*& p = p_;
    const uint8_t* const end = end_;
    if (p >= end) return false;

    uint8_t b = *p++;
    uint32_t delta = b;
    if (b & 0x80u) {
        --p;
        delta = readVariable(p, end);
    }
    tick_ += delta;
    if (tick_ > tickLimit_) midirefusal::fail(midirefusal::kTrackTooLong);
    if (p == end) midirefusal::fail(midirefusal::kMalformed);
    event.tick = tick_;

    uint8_t status = *p++;
    uint8_t data1;
    if (status < 0x80u) {
        if (!running_) midirefusal::fail(midirefusal::kBadRunningStatus);
        data1 = status;
        status = running_;
    } else if (status < 0xF0u) {
        if (p == end) midirefusal::fail(midirefusal::kMalformed);
        data1 = *p++;
    } else if (status == 0xF0u || status == 0xF7u) {
        const uint32_t count = readVariable(p, end);
        if (count > size_t(end - p)) midirefusal::fail(midirefusal::kEventCut);
        p += count;
        running_ = 0;
        event.kind = MidiEvent::Kind::SysEx;
        return true;
    } else if (status == 0xFFu) {
        if (p == end) midirefusal::fail(midirefusal::kMalformed);
        const uint8_t type = *p++;
        const uint32_t length = readVariable(p, end);
        if (length > size_t(end - p)) midirefusal::fail(midirefusal::kMetaCut);
        running_ = 0;
        if (type == 0x2F) {
            p = end;
            return false;
        }
        event.kind = MidiEvent::Kind::Meta;
        event.metaType = type;
        event.data = p;
        event.length = length;
        if (type == 0x51 && length == 3) {
            event.kind = MidiEvent::Kind::Tempo;
            event.perQuarter = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
            if (event.perQuarter == 0) midirefusal::fail(midirefusal::kBadTempo);
        } else if (type == 0x58 && length == 4) {
            event.kind = MidiEvent::Kind::Metre;
            event.numerator = (p[0] >= 1 && p[0] <= 32) ? p[0] : 4;
            event.denominator = p[1] <= 5 ? 1 << p[1] : 4;
        }
        p += length;
        return true;
    } else {
        midirefusal::fail(midirefusal::kSystemEvent);
    }

    const uint8_t kind = status & 0xF0u;
    uint8_t data2 = 0;
    if (kind != 0xC0u && kind != 0xD0u) {
        if (p == end) midirefusal::fail(midirefusal::kMalformed);
        data2 = *p++;
    }
    if ((data1 | data2) & 0x80u) midirefusal::fail(midirefusal::kBadData);
    running_ = status;

    event.channel = status & 0x0F;
    event.pitch = data1;
    event.velocity = data2;
    if (kind == 0x90u && data2 > 0) {
        event.kind = MidiEvent::Kind::NoteOn;
    } else if (kind == 0x80u || kind == 0x90u) {
        event.kind = MidiEvent::Kind::NoteOff;
    } else if (kind == 0xC0u) {
        event.kind = MidiEvent::Kind::Program;
    } else {
        event.kind = MidiEvent::Kind::OtherChannel;
    }
    return true;
}

}  // namespace ensemble
