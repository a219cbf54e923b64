// Reading a melody from a Standard MIDI File: format 0 or 1, metrical time.
#pragma once

#include <string>

#include "ensemble/byte_buffer.hpp"
#include "ensemble/records.hpp"

namespace ensemble {

// The largest melody file accepted, in bytes.
constexpr size_t kMaxMidiFileBytes = 4194304;

// The whole file as bytes. Throws std::runtime_error with the message to show when the
// file cannot be opened or read, or holds more than kMaxMidiFileBytes.
Bytes readMidiFile(const std::string& path);

// The notes of every track merged into one phrase sorted by start, with one tempo, one
// metre and the warnings of what was skipped in `notice`. Throws std::runtime_error with
// the message to show when the file cannot be read completely and exactly.
Phrase parseMidi(const Bytes& bytes);

}  // namespace ensemble
