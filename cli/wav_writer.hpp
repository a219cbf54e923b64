// Previews are written as 32-bit float stereo WAV files.
#pragma once

#include <string>
#include <vector>

namespace ostinaro {

// Writes the two channels (same length) as IEEE float 32 stereo at `sampleRate`, through a
// temporary file: a file already at `path` is replaced whole or left as it was. Throws
// std::runtime_error when the file cannot be written completely.
void writeStereoFloatWav(const std::string& path, const std::vector<float>& left,
                         const std::vector<float>& right, unsigned sampleRate);

}  // namespace ostinaro
