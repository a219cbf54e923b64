/*
 * Walks the file with one position, pos_, which the constructor sets just after the header and
 * each nextTrack() moves past one track chunk. Each read is preceded by a length check, and a
 * failed check throws through fail(). The track pointers point into the caller's Bytes, which must
 * outlive them.
 */
#include "ensemble/midi/midi_chunks.hpp"

#include "ensemble/midi/midi_refusals.hpp"

namespace ensemble {

namespace {

using namespace midirefusal;

uint32_t bigEndian32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}
uint32_t bigEndian16(const uint8_t* p) { return uint32_t(p[0]) << 8 | uint32_t(p[1]); }

bool isTag(const uint8_t* p, const char* tag) {
    return p[0] == tag[0] && p[1] == tag[1] && p[2] == tag[2] && p[3] == tag[3];
}

}  // namespace

MidiChunks::MidiChunks(const Bytes& bytes) : data_(bytes.data()), size_(bytes.size()) {
    if (size_ < 4) fail(kMalformed);
    // The tag is tested before the remaining lengths, so a five-byte file of another kind is
    // refused as kNotMidi, not as kMalformed.
    if (!isTag(data_, "MThd")) fail(kNotMidi);
    if (size_ < 8) fail(kMalformed);
    const uint32_t headerLength = bigEndian32(data_ + 4);
    if (headerLength < 6 || headerLength > 1024) fail(kBadHeader);
    if (size_ < 14) fail(kMalformed);
    header_.format = bigEndian16(data_ + 8);
    header_.tracks = bigEndian16(data_ + 10);
    header_.division = bigEndian16(data_ + 12);
    // A set top bit in the division marks SMPTE time instead of ticks per quarter note.
    if (header_.format > 1 || header_.tracks == 0 || header_.tracks > 64 || header_.division == 0 ||
        (header_.division & 0x8000u))
        fail(kUnsupported);
    // Header bytes past the six that are read belong to later versions of the format.
    if (size_ < 8 + size_t(headerLength)) fail(kEventCut);
    pos_ = 8 + size_t(headerLength);
}

bool MidiChunks::nextTrack(const uint8_t*& begin, const uint8_t*& end) {
    if (handedOut_ == header_.tracks) return false;
    // Another chunk type where a track is expected is refused, not skipped.
    if (size_ - pos_ < 4) fail(kMalformed);
    if (!isTag(data_ + pos_, "MTrk")) fail(kMissingTrack);
    pos_ += 4;
    if (size_ - pos_ < 4) fail(kMalformed);
    const uint32_t length = bigEndian32(data_ + pos_);
    pos_ += 4;
    // This keeps pos_ from passing size_, so the unsigned size_ - pos_ of the next call cannot
    // wrap.
    if (length > size_ - pos_) fail(kBadLength);
    begin = data_ + pos_;
    end = begin + length;
    pos_ += length;
    ++handedOut_;
    return true;
}

}  // namespace ensemble
