// The outer layer of a Standard MIDI File: the header chunk, then the track chunks it counts.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ensemble/files/byte_buffer.hpp"

namespace ensemble {

struct MidiHeader {
    uint32_t format = 0;    // 0 or 1
    uint32_t tracks = 0;    // 1..64
    uint32_t division = 0;  // ticks per quarter note, 1..32767
};

// Reads the header chunk when made, then hands out the track chunks one at a time, so that a
// fault in a later chunk is met only after the tracks before it were read. Throws
// std::runtime_error with the message to show.
class MidiChunks {
public:
    explicit MidiChunks(const Bytes& bytes);

    const MidiHeader& header() const { return header_; }

    // The body of the next track chunk, or false once the header's count of tracks was
    // handed out (bytes after the last counted track are ignored).
    bool nextTrack(const uint8_t*& begin, const uint8_t*& end);

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
    uint32_t handedOut_ = 0;
    MidiHeader header_;
};

}  // namespace ensemble
