// The drum loop's WAV file, decoded into interleaved stereo floats.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "ensemble/records.hpp"

namespace ensemble {

// What the reader says of a file it cannot open.
inline constexpr char kDrumWavOpenRefusal[] = "No se pudo abrir el WAV. Localiza el archivo de nuevo.";

// Largest drum file read, in bytes.
constexpr uint64_t kMaxDrumWavBytes = 64ull * 1024 * 1024;

// Sees a file's decoded values as they are made: the rate and the number of frames
// first, then the values block by block in order, interleaved stereo.
class DecodedBlocks {
public:
    virtual void begin(uint32_t sampleRate, size_t frames) = 0;
    virtual void take(const float* values, size_t frames) = 0;
    // The next `frames` frames still as packed 24-bit stereo PCM, with 16 bytes readable
    // past their end, for a viewer that decodes them as it looks at them and stores the
    // values to `values` unless it is null, exactly as the reader would decode them.
    // False, having done nothing, to be shown them decoded with take() instead.
    virtual bool takePcm24Stereo(const uint8_t*, float*, size_t) { return false; }

protected:
    ~DecodedBlocks() = default;
};

// Reads and decodes the WAV file at `path`: PCM 16/24/32 or float 32/64, mono or
// stereo, 16..96 kHz, 0.25..60 s. A refusal throws std::runtime_error with the
// message to show the user. `also`, when given, sees each block as it is decoded.
Audio readDrumWav(const std::string& path, DecodedBlocks* also = nullptr);

// The same reading and refusals, showing the values to `to` without keeping them.
void scanDrumWav(const std::string& path, DecodedBlocks& to);

// The same reader on a whole file already in memory.
Audio readDrumWavBytes(const uint8_t* data, size_t size);

}  // namespace ensemble
