#include "ensemble/drums/drum_wav_reader.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "ensemble/drums/pcm24_packed.hpp"
#include "ensemble/files/regular_file.hpp"

#if defined(__x86_64__) || defined(__i386__)
#include <tmmintrin.h>
#define ENSEMBLE_WAV_X86 1
#endif

namespace ensemble {

namespace {

const char* const kCannotOpen = kDrumWavOpenRefusal;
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

uint16_t u16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t u32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

enum class Encoding { Pcm16, Pcm24, Pcm32, Float32, Float64 };

struct Layout {
    uint32_t sampleRate;
    Encoding encoding;
    unsigned channels;
    size_t blockAlign;  // bytes per frame
    size_t frames;
    uint64_t dataOffset;
};

// Where the file's bytes come from: an open file, or a whole file already in memory.
class ByteSource {
public:
    // Copies up to `count` bytes from `offset` to `into`; fewer only at the end of the
    // file or on a read error.
    virtual size_t readAt(uint64_t offset, uint8_t* into, size_t count) = 0;

protected:
    ~ByteSource() = default;
};

class MemorySource final : public ByteSource {
public:
    MemorySource(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    size_t readAt(uint64_t offset, uint8_t* into, size_t count) override {
        if (offset >= size_) return 0;
        count = size_t(std::min<uint64_t>(count, size_ - offset));
        std::memcpy(into, data_ + offset, count);
        return count;
    }

private:
    const uint8_t* data_;
    size_t size_;
};

class FileSource final : public ByteSource {
public:
    explicit FileSource(const std::string& path) : file_(openRegularFile(path, kCannotOpen)), fd_(file_.get()) {}

    // The file's size, or -1 when it cannot be told.
    int64_t size() const { return int64_t(::lseek(fd_, 0, SEEK_END)); }

    size_t readAt(uint64_t offset, uint8_t* into, size_t count) override {
        size_t got = 0;
        while (got < count) {
            const ssize_t n = ::pread(fd_, into + got, count - got, off_t(offset + got));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += size_t(n);
        }
        return got;
    }

private:
    FileDescriptor file_;
    int fd_;
};

// Bytes around the chunk headers, fetched a window at a time: the walk over the chunks
// costs one read however many small chunks a window holds.
class HeaderWindow {
public:
    HeaderWindow(ByteSource& source, uint64_t size) : source_(source), size_(size) {}

    // `count` bytes at `offset`, which the caller knows to lie inside the file.
    const uint8_t* at(uint64_t offset, size_t count) {
        if (offset < start_ || offset + count > start_ + length_) {
            const size_t want = size_t(std::min<uint64_t>(sizeof bytes_, size_ - offset));
            length_ = source_.readAt(offset, bytes_, want);
            start_ = offset;
            // The file holds fewer bytes than its size said: it is no WAV to read.
            if (length_ < want) throw std::runtime_error(kNotWav);
        }
        return bytes_ + (offset - start_);
    }

private:
    ByteSource& source_;
    uint64_t size_;
    uint64_t start_ = 0;
    size_t length_ = 0;
    uint8_t bytes_[16384];
};

// Checks the container and the format of a file of `size` bytes.
Layout parseLayout(ByteSource& source, uint64_t size) {
    HeaderWindow window(source, size);
    const uint8_t* marks = window.at(0, 12);
    if (std::memcmp(marks, "RIFF", 4) != 0 || std::memcmp(marks + 8, "WAVE", 4) != 0)
        throw std::runtime_error(kNotWav);

    uint32_t formatTag = 0, rate = 0, blockAlign = 0, bits = 0, channels = 0;
    bool haveData = false;
    uint64_t dataOffset = 0, dataSize = 0;
    // Offsets in 64 bits: a declared size near 4 GiB must not wrap around.
    for (uint64_t offset = 20;;) {
        const uint8_t* header = window.at(offset - 8, 8);
        const uint64_t chunkSize = u32(header + 4);
        if (chunkSize > size - offset) throw std::runtime_error(kTruncated);
        if (std::memcmp(header, "fmt ", 4) == 0 && chunkSize >= 16) {
            const bool extensible = chunkSize >= 40;
            const uint8_t* data = window.at(offset, extensible ? 26 : 16);
            formatTag = u16(data);
            channels = u16(data + 2);
            rate = u32(data + 4);
            blockAlign = u16(data + 12);
            bits = u16(data + 14);
            if (extensible && formatTag == 0xFFFE) formatTag = u16(data + 24);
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
    return Layout{rate, encoding, channels, blockAlign, size_t(frames), dataOffset};
}

// Decodes `count` frames from `in` (blockAlign bytes apart) into interleaved stereo
// at `out`. Returns false when a float value is not finite or louder than 8.0.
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

#if ENSEMBLE_WAV_X86
// The packed forms give the same bits as the plain ones: a 16- or 24-bit integer is
// exact in a float, and scaling by a power of two is exact too. Each loads 16 bytes
// of which it uses 8 or 12, so the input needs 16 bytes of room past its end.
template <unsigned C>
__attribute__((target("ssse3"))) bool decodePcm24Packed(const uint8_t* in, float* out, size_t count) {
    const size_t samples = count * C;
    size_t s = 0;
    for (; s + 4 <= samples; s += 4) {
        const __m128 v = decodePcm24Four(in + 3 * s);
        if constexpr (C == 2) {
            _mm_storeu_ps(out + s, v);
        } else {
            _mm_storeu_ps(out + 2 * s, _mm_unpacklo_ps(v, v));
            _mm_storeu_ps(out + 2 * s + 4, _mm_unpackhi_ps(v, v));
        }
    }
    const size_t done = s / C;
    return decodeFrames<Encoding::Pcm24, C>(in + 3 * s, out + 2 * done, count - done);
}

template <unsigned C>
bool decodePcm16Packed(const uint8_t* in, float* out, size_t count) {
    const __m128 scale = _mm_set1_ps(0x1p-15f);
    const size_t samples = count * C;
    size_t s = 0;
    for (; s + 4 <= samples; s += 4) {
        const __m128i raw = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + 2 * s));
        const __m128i wide = _mm_srai_epi32(_mm_unpacklo_epi16(raw, raw), 16);
        const __m128 v = _mm_mul_ps(_mm_cvtepi32_ps(wide), scale);
        if constexpr (C == 2) {
            _mm_storeu_ps(out + s, v);
        } else {
            _mm_storeu_ps(out + 2 * s, _mm_unpacklo_ps(v, v));
            _mm_storeu_ps(out + 2 * s + 4, _mm_unpackhi_ps(v, v));
        }
    }
    const size_t done = s / C;
    return decodeFrames<Encoding::Pcm16, C>(in + 2 * s, out + 2 * done, count - done);
}
#endif

using FrameDecoder = bool (*)(const uint8_t*, float*, size_t);

FrameDecoder decoderFor(Encoding e, unsigned channels) {
    const bool mono = channels == 1;
    switch (e) {
        case Encoding::Pcm16:
#if ENSEMBLE_WAV_X86
            return mono ? decodePcm16Packed<1> : decodePcm16Packed<2>;
#else
            return mono ? decodeFrames<Encoding::Pcm16, 1> : decodeFrames<Encoding::Pcm16, 2>;
#endif
        case Encoding::Pcm24:
#if ENSEMBLE_WAV_X86
            if (__builtin_cpu_supports("ssse3")) return mono ? decodePcm24Packed<1> : decodePcm24Packed<2>;
#endif
            return mono ? decodeFrames<Encoding::Pcm24, 1> : decodeFrames<Encoding::Pcm24, 2>;
        case Encoding::Pcm32: return mono ? decodeFrames<Encoding::Pcm32, 1> : decodeFrames<Encoding::Pcm32, 2>;
        case Encoding::Float32: return mono ? decodeFrames<Encoding::Float32, 1> : decodeFrames<Encoding::Float32, 2>;
        case Encoding::Float64: break;
    }
    return mono ? decodeFrames<Encoding::Float64, 1> : decodeFrames<Encoding::Float64, 2>;
}

// Frames read, decoded and shown per step: their bytes and values stay in the cache
// between the three.
constexpr size_t kStepFrames = 32768;
constexpr size_t kLargestFrame = 16;  // stereo float 64
constexpr size_t kPackedSlack = 16;   // what the packed decoders read past their input

// Reads the data chunk step by step and decodes each step to `out(i0)`, the place
// for the values of frames i0.., then shows them to `also`; or shows `also` the bytes
// of a step of packed 24-bit stereo, for it to decode them while it looks at them, to
// `out(i0)` when `keep` and nowhere else otherwise.
template <class Place>
void decodeData(ByteSource& source, const Layout& layout, Place out, bool keep, DecodedBlocks* also) {
    const FrameDecoder decode = decoderFor(layout.encoding, layout.channels);
    const size_t ba = layout.blockAlign;
    const bool packed24 = also && layout.encoding == Encoding::Pcm24 && layout.channels == 2;
    std::unique_ptr<uint8_t[]> in(new uint8_t[kStepFrames * kLargestFrame + kPackedSlack]);
    for (size_t i0 = 0; i0 < layout.frames;) {
        const size_t n = std::min(kStepFrames, layout.frames - i0);
        const size_t bytes = n * ba;
        if (source.readAt(layout.dataOffset + uint64_t(i0) * ba, in.get(), bytes) != bytes)
            throw std::runtime_error(kNotWav);
        if (!packed24 || !also->takePcm24Stereo(in.get(), keep ? out(i0) : nullptr, n)) {
            float* values = out(i0);
            if (!decode(in.get(), values, n)) throw std::runtime_error(kBadValues);
            if (also) also->take(values, n);
        }
        i0 += n;
    }
}

Audio decodeToAudio(ByteSource& source, uint64_t size, DecodedBlocks* also) {
    const Layout layout = parseLayout(source, size);
    if (also) also->begin(layout.sampleRate, layout.frames);
    Audio audio;
    audio.sampleRate = layout.sampleRate;
    audio.samples.resize(2 * layout.frames);
    float* const values = audio.samples.data();
    decodeData(source, layout, [values](size_t i0) { return values + 2 * i0; }, true, also);
    return audio;
}

void checkSize(int64_t size) {
    if (size < 0 || uint64_t(size) > kMaxDrumWavBytes || uint64_t(size) < kMinFileBytes)
        throw std::runtime_error(kBadSize);
}

}  // namespace

Audio readDrumWavBytes(const uint8_t* data, size_t size) {
    if (size < kMinFileBytes || size > kMaxDrumWavBytes) throw std::runtime_error(kBadSize);
    MemorySource source(data, size);
    return decodeToAudio(source, size, nullptr);
}

Audio readDrumWav(const std::string& path, DecodedBlocks* also) {
    FileSource file(path);
    const int64_t size = file.size();
    checkSize(size);
    return decodeToAudio(file, uint64_t(size), also);
}

void scanDrumWav(const std::string& path, DecodedBlocks& to) {
    FileSource file(path);
    const int64_t size = file.size();
    checkSize(size);
    const Layout layout = parseLayout(file, uint64_t(size));
    to.begin(layout.sampleRate, layout.frames);
    // One small buffer for every step: it stays in the cache and is never paged in again.
    std::unique_ptr<float[]> values(new float[2 * kStepFrames]);
    decodeData(file, layout, [&values](size_t) { return values.get(); }, false, &to);
}

}  // namespace ensemble
