// The drum loop's WAV file, decoded into interleaved stereo floats.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "ensemble/records.hpp"

namespace ensemble {

// Largest drum file read, in bytes.
constexpr uint64_t kMaxDrumWavBytes = 64ull * 1024 * 1024;

// Reads and decodes the WAV file at `path`: PCM 16/24/32 or float 32/64, mono or
// stereo, 16..96 kHz, 0.25..60 s. A refusal throws std::runtime_error with the
// message to show the user.
Audio readDrumWav(const std::string& path);

// The same reader on a whole file already in memory.
Audio readDrumWavBytes(const uint8_t* data, size_t size);

}  // namespace ensemble
