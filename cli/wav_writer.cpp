/*
 * Builds a whole stereo WAV file in memory, header first and then the interleaved samples, and
 * hands it to replaceFile in one piece. The sizes are worked out before anything is appended, so
 * no header field has to be patched afterwards.
 */
#include "cli/wav_writer.hpp"

#include <cstdint>
#include <cstring>
#include <stdexcept>

#include "ensemble/files/file_replacement.hpp"

namespace ostinaro {

namespace {

// Low byte first, as WAV requires, whatever the byte order of the machine.
void put16(ensemble::Bytes& b, uint32_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}

void put32(ensemble::Bytes& b, uint32_t v) {
    put16(b, v & 0xffff);
    put16(b, v >> 16);
}

void putTag(ensemble::Bytes& b, const char* tag) { b.insert(b.end(), tag, tag + 4); }

const ensemble::ReplacementRefusals kPreviewRefusals = {
    "No se pudo guardar el WAV.",
    "No se completo el WAV.",
    "No se pudo finalizar el archivo WAV.",
};

}  // namespace

void writeStereoFloatWav(const std::string& path, const std::vector<float>& left,
                         const std::vector<float>& right, unsigned sampleRate) {
    constexpr uint32_t kFormatFloat = 3, kChannels = 2, kBytesPerSample = 4;
    // A format other than integer PCM carries the extension size in its fmt chunk (here 0,
    // nothing follows) and a fact chunk with the number of frames; readers warn without them.
    constexpr uint32_t kFmtBytes = 18, kFactBytes = 4;
    // What the RIFF size counts besides the samples: 4 + 26 + 12 + 8 = 50 bytes. For 100 frames
    // the data takes 800 bytes, the RIFF size is 850 and the file has 858.
    constexpr uint32_t kHeaderBytes = 4 + (8 + kFmtBytes) + (8 + kFactBytes) + 8;
    const uint64_t dataBytes = uint64_t(left.size()) * kChannels * kBytesPerSample;
    // Keeps both size fields within 32 bits, so the casts below lose nothing.
    if (dataBytes > 0xFFFFFFFFull - kHeaderBytes) throw std::runtime_error("preview too long for a WAV file");

    ensemble::Bytes b;
    b.reserve(8 + kHeaderBytes + size_t(dataBytes));
    putTag(b, "RIFF");
    put32(b, uint32_t(kHeaderBytes + dataBytes));
    putTag(b, "WAVE");
    putTag(b, "fmt ");
    put32(b, kFmtBytes);
    put16(b, kFormatFloat);
    put16(b, kChannels);
    put32(b, sampleRate);
    put32(b, sampleRate * kChannels * kBytesPerSample);
    put16(b, kChannels * kBytesPerSample);
    put16(b, 8 * kBytesPerSample);
    put16(b, 0);
    putTag(b, "fact");
    put32(b, kFactBytes);
    put32(b, uint32_t(left.size()));
    putTag(b, "data");
    put32(b, uint32_t(dataBytes));
    // The length comes from left alone, so right must hold at least as many values.
    for (size_t i = 0; i < left.size(); ++i) {
        for (float sample : {left[i], right[i]}) {
            uint32_t bits;
            std::memcpy(&bits, &sample, 4);
            put32(b, bits);
        }
    }

    ensemble::replaceFile(path, b, kPreviewRefusals);
}

}  // namespace ostinaro
