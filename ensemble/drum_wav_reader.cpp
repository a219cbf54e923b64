#include "ensemble/drum_wav_reader.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace ensemble {

namespace {

const char* const kCannotOpen = "No se pudo abrir el WAV. Localiza el archivo de nuevo.";
const char* const kBadSize = "WAV vacio o mayor de 64 MB.";
const char* const kNotWav = "Importa un archivo WAV PCM o float; no MP3.";
const char* const kTruncated = "WAV incompleto o danado.";
const char* const kUnsupported = "WAV no admitido: mono/estereo, 16-96 kHz, PCM 16/24/32 o float.";
const char* const kBadLength = "Usa drums entre 0.25 y 60 segundos.";
const char* const kBadValues = "El WAV contiene valores invalidos o nivel extremo.";

constexpr uint64_t kMinFileBytes = 44;
constexpr uint32_t kMinRate = 16000;
constexpr uint32_t kMaxRate = 96000;
constexpr uint64_t kMaxSeconds = 60;
// The most values a result can hold: 60 s of stereo at the highest rate.
constexpr size_t kMaxValues = 2 * kMaxSeconds * kMaxRate;

uint16_t u16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t u32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

enum class Encoding { Pcm16, Pcm24, Pcm32, Float32, Float64 };

struct Layout {
    uint32_t sampleRate;
    Encoding encoding;
    unsigned channels;
    size_t blockAlign;  // bytes per frame
    size_t frames;
    size_t dataOffset;
};

// Decodes `count` frames from `in` (blockAlign bytes apart) into interleaved stereo
// at `out`. Returns false when a float value is not finite or louder than 8.0.
// `in` and `out` never overlap.
template <Encoding E, unsigned C>
bool decodeFrames(const uint8_t* in, float* out, size_t count) {
    constexpr size_t width = E == Encoding::Pcm16 ? 2 : E == Encoding::Pcm24 ? 3 : E == Encoding::Float64 ? 8 : 4;
    bool ok = true;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* frame = in + i * width * C;
        float values[2];
        for (unsigned c = 0; c < C; ++c) {
            const uint8_t* p = frame + c * width;
            if constexpr (E == Encoding::Pcm16) {
                int16_t v;
                std::memcpy(&v, p, 2);
                values[c] = float(double(v) * 0x1p-15);
            } else if constexpr (E == Encoding::Pcm24) {
                const uint32_t u = uint32_t(p[0]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 24;
                values[c] = float(double(int32_t(u) >> 8) * 0x1p-23);
            } else if constexpr (E == Encoding::Pcm32) {
                int32_t v;
                std::memcpy(&v, p, 4);
                values[c] = float(double(v) * 0x1p-31);
            } else if constexpr (E == Encoding::Float32) {
                float v;
                std::memcpy(&v, p, 4);
                // Widening a float is exact, so the check in float equals the check in double.
                ok &= std::fabs(v) <= 8.0f;
                values[c] = v;
            } else {
                double v;
                std::memcpy(&v, p, 8);
                ok &= std::fabs(v) <= 8.0;
                values[c] = float(v);
            }
        }
        out[2 * i] = values[0];
        out[2 * i + 1] = values[C - 1];
    }
    return ok;
}

using FrameDecoder = bool (*)(const uint8_t*, float*, size_t);

FrameDecoder decoderFor(Encoding e, unsigned channels) {
    const bool mono = channels == 1;
    switch (e) {
        case Encoding::Pcm16: return mono ? decodeFrames<Encoding::Pcm16, 1> : decodeFrames<Encoding::Pcm16, 2>;
        case Encoding::Pcm24: return mono ? decodeFrames<Encoding::Pcm24, 1> : decodeFrames<Encoding::Pcm24, 2>;
        case Encoding::Pcm32: return mono ? decodeFrames<Encoding::Pcm32, 1> : decodeFrames<Encoding::Pcm32, 2>;
        case Encoding::Float32: return mono ? decodeFrames<Encoding::Float32, 1> : decodeFrames<Encoding::Float32, 2>;
        case Encoding::Float64: break;
    }
    return mono ? decodeFrames<Encoding::Float64, 1> : decodeFrames<Encoding::Float64, 2>;
}

// Checks the container and the format of the `size` file bytes at `bytes`.
Layout parseLayout(const uint8_t* bytes, uint64_t size) {
    if (std::memcmp(bytes, "RIFF", 4) != 0 || std::memcmp(bytes + 8, "WAVE", 4) != 0)
        throw std::runtime_error(kNotWav);

    uint32_t formatTag = 0, rate = 0, blockAlign = 0, bits = 0, channels = 0;
    bool haveData = false;
    uint64_t dataOffset = 0, dataSize = 0;
    // Offsets in 64 bits: a declared size near 4 GiB must not wrap around.
    for (uint64_t offset = 20;;) {
        const uint8_t* header = bytes + offset - 8;
        const uint64_t chunkSize = u32(header + 4);
        if (chunkSize > size - offset) throw std::runtime_error(kTruncated);
        const uint8_t* data = bytes + offset;
        if (std::memcmp(header, "fmt ", 4) == 0 && chunkSize >= 16) {
            formatTag = u16(data);
            channels = u16(data + 2);
            rate = u32(data + 4);
            blockAlign = u16(data + 12);
            bits = u16(data + 14);
            if (chunkSize >= 40 && formatTag == 0xFFFE) formatTag = u16(data + 24);
        } else if (std::memcmp(header, "data", 4) == 0) {
            haveData = true;
            dataOffset = offset;
            dataSize = chunkSize;
        }
        offset += chunkSize + (chunkSize & 1) + 8;
        if (offset > size) break;
    }

    Encoding encoding = Encoding::Pcm16;
    bool knownEncoding = true;
    if (formatTag == 1 && bits == 16) encoding = Encoding::Pcm16;
    else if (formatTag == 1 && bits == 24) encoding = Encoding::Pcm24;
    else if (formatTag == 1 && bits == 32) encoding = Encoding::Pcm32;
    else if (formatTag == 3 && bits == 32) encoding = Encoding::Float32;
    else if (formatTag == 3 && bits == 64) encoding = Encoding::Float64;
    else knownEncoding = false;
    if (!haveData || dataSize == 0 || (channels != 1 && channels != 2) || rate < kMinRate || rate > kMaxRate ||
        !knownEncoding || blockAlign != channels * bits / 8 || dataSize % blockAlign != 0)
        throw std::runtime_error(kUnsupported);

    const uint64_t frames = dataSize / blockAlign;
    if (frames < rate / 4 || frames > uint64_t(rate) * kMaxSeconds) throw std::runtime_error(kBadLength);
    return Layout{rate, encoding, channels, blockAlign, size_t(frames), size_t(dataOffset)};
}

// Frames decoded per step.
constexpr size_t kBlockFrames = 1024;

// The file's `size` bytes fill the start of `storage`; on return `storage` holds the
// decoded samples instead, and the sample rate is returned. Decoding in place spares a
// second buffer as large as the result: each block of frames is copied aside, small
// enough to stay in the cache, before its values overwrite the file's bytes.
uint32_t decodeInPlace(std::vector<float>& storage, uint64_t size) {
    const Layout layout = parseLayout(reinterpret_cast<const uint8_t*>(storage.data()), size);
    const FrameDecoder decode = decoderFor(layout.encoding, layout.channels);
    const size_t values = 2 * layout.frames;
    if (storage.size() < values) storage.resize(values);

    uint8_t* bytes = reinterpret_cast<uint8_t*>(storage.data());
    float* out = storage.data();
    const size_t ba = layout.blockAlign, off = layout.dataOffset, frames = layout.frames;
    constexpr size_t outBytes = 2 * sizeof(float);
    uint8_t block[kBlockFrames * 16];
    bool ok = true;
    if (ba >= outBytes) {
        // Values take no more room than their bytes: front to back, each block's values
        // land below the bytes of the blocks still to come.
        for (size_t i0 = 0; i0 < frames && ok; i0 += kBlockFrames) {
            const size_t n = std::min(kBlockFrames, frames - i0);
            std::memcpy(block, bytes + off + i0 * ba, n * ba);
            ok = decode(block, out + 2 * i0, n);
        }
    } else {
        // Values take more room than their bytes: back to front. Frame i's values may
        // overwrite bytes of earlier frames only while 8 i < off + ba i; those first
        // frames are set aside beforehand.
        const size_t growth = outBytes - ba;
        const size_t head = std::min(frames, (off + growth - 1) / growth);
        std::vector<uint8_t> headBytes(bytes + off, bytes + off + head * ba);
        for (size_t i1 = frames; i1 > head && ok;) {
            const size_t n = std::min(kBlockFrames, i1 - head);
            const size_t i0 = i1 - n;
            std::memcpy(block, bytes + off + i0 * ba, n * ba);
            ok = decode(block, out + 2 * i0, n);
            i1 = i0;
        }
        if (ok && head > 0) ok = decode(headBytes.data(), out, head);
    }
    if (!ok) throw std::runtime_error(kBadValues);
    storage.resize(values);
    // A file mostly made of other chunks leaves much unused room behind.
    if (storage.capacity() > 2 * values + 1024) storage.shrink_to_fit();
    return layout.sampleRate;
}

// Asks for the memory of a large buffer, not touched yet, to come in large pages: most
// of the time of reading a big file goes into the faults of its fresh memory pages.
void adviseLargePages(void* data, size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr uintptr_t kLarge = uintptr_t(2) << 20;
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + kLarge - 1) & ~(kLarge - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(kLarge - 1);
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)data;
    (void)bytes;
#endif
}

// Room for the file's bytes and, without moving them, for the largest result they can give.
std::vector<float> storageFor(uint64_t size) {
    std::vector<float> storage;
    // Every frame takes at least two bytes, so the values are at most `size`.
    storage.reserve(std::max<size_t>((size + 3) / 4, std::min<size_t>(size, kMaxValues)));
    adviseLargePages(storage.data(), storage.capacity() * sizeof(float));
    storage.resize((size + 3) / 4);
    return storage;
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

Audio readDrumWavBytes(const uint8_t* data, size_t size) {
    if (size < kMinFileBytes || size > kMaxDrumWavBytes) throw std::runtime_error(kBadSize);
    std::vector<float> storage = storageFor(size);
    std::memcpy(storage.data(), data, size);
    Audio audio;
    audio.sampleRate = decodeInPlace(storage, size);
    audio.samples = std::move(storage);
    return audio;
}

Audio readDrumWav(const std::string& path) {
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) throw std::runtime_error(kCannotOpen);
    int64_t size = -1;
    if (fseeko(file.get(), 0, SEEK_END) == 0) size = ftello(file.get());
    std::rewind(file.get());
    if (size < 0 || uint64_t(size) > kMaxDrumWavBytes || uint64_t(size) < kMinFileBytes)
        throw std::runtime_error(kBadSize);
    std::vector<float> storage = storageFor(uint64_t(size));
    const size_t got = std::fread(storage.data(), 1, size_t(size), file.get());
    file.reset();
    if (got != size_t(size)) throw std::runtime_error(kNotWav);
    Audio audio;
    audio.sampleRate = decodeInPlace(storage, uint64_t(size));
    audio.samples = std::move(storage);
    return audio;
}

}  // namespace ensemble
