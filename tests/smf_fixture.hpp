// Small Standard MIDI Files built byte by byte, for tests.
#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "ensemble/files/byte_buffer.hpp"

namespace smffixture {

using ensemble::Bytes;

// Takes ints so that expressions such as 0x90 | channel need no cast at each call. The cast keeps
// the low eight bits of each value, so an argument out of range is cut down silently.
inline Bytes bytesOf(std::initializer_list<int> values) {
    Bytes b;
    for (int v : values) b.push_back(uint8_t(v));
    return b;
}

inline Bytes& operator+=(Bytes& a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
inline Bytes operator+(Bytes a, const Bytes& b) { return a += b; }

inline Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Most significant byte first, as the format stores its numbers: 480 becomes 00 00 01 E0.
inline Bytes be32(uint32_t v) { return bytesOf({int(v >> 24), int(v >> 16 & 0xFF), int(v >> 8 & 0xFF), int(v & 0xFF)}); }
inline Bytes be16(uint32_t v) { return bytesOf({int(v >> 8 & 0xFF), int(v & 0xFF)}); }

// Seven bits a byte, high group first, with the top bit set on all but the last. 480 splits into 3
// and 0x60 and gives 83 60; zero skips the loop and still gives one byte.
inline Bytes variable(uint32_t v) {
    Bytes out{uint8_t(v & 0x7F)};
    while (v >>= 7) out.insert(out.begin(), uint8_t(0x80 | (v & 0x7F)));
    return out;
}

inline Bytes header(uint32_t format, uint32_t tracks, uint32_t division) {
    return text("MThd") + be32(6) + be16(format) + be16(tracks) + be16(division);
}

// The length covers the events alone, and no end-of-track event is added: the caller passes one if
// the track needs it.
inline Bytes track(const Bytes& events) { return text("MTrk") + be32(uint32_t(events.size())) + events; }

// A file whose header counts exactly the given tracks.
inline Bytes smf(uint32_t division, std::initializer_list<Bytes> tracks, uint32_t format = 1) {
    Bytes out = header(format, uint32_t(tracks.size()), division);
    for (const Bytes& t : tracks) out += track(t);
    return out;
}

// Events: a delta time then the event's bytes.
inline Bytes on(uint32_t delta, int channel, int pitch, int velocity) {
    return variable(delta) + bytesOf({0x90 | channel, pitch, velocity});
}
inline Bytes off(uint32_t delta, int channel, int pitch) {
    return variable(delta) + bytesOf({0x80 | channel, pitch, 0x40});
}
// Microseconds per quarter note in three bytes: 500000, or 120 BPM, gives 07 A1 20.
inline Bytes tempo(uint32_t delta, uint32_t perQuarter) {
    return variable(delta) +
           bytesOf({0xFF, 0x51, 3, int(perQuarter >> 16), int(perQuarter >> 8 & 0xFF), int(perQuarter & 0xFF)});
}
// The denominator travels as a power of two, so 6/8 is passed as 6 and 3.
inline Bytes timeSignature(uint32_t delta, int numerator, int power) {
    return variable(delta) + bytesOf({0xFF, 0x58, 4, numerator, power, 24, 8});
}
inline Bytes endOfTrack(uint32_t delta = 0) { return variable(delta) + bytesOf({0xFF, 0x2F, 0}); }

// Events placed at absolute ticks, and a track's bytes made of them with delta times.
struct At {
    uint32_t tick;
    Bytes event;
};
inline Bytes timed(std::vector<At> events) {
    // Sorting keeps the unsigned tick differences below from wrapping, and a stable sort leaves
    // events at one tick in the order given, which matters for an off and an on together.
    std::stable_sort(events.begin(), events.end(), [](const At& a, const At& b) { return a.tick < b.tick; });
    Bytes b;
    uint32_t last = 0;
    for (const At& e : events) b += variable(e.tick - last) + e.event, last = e.tick;
    return b;
}

}  // namespace smffixture
