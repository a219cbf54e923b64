// Small WAV files built in memory, for tests, benchmarks and the fuzzing corpus.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "ensemble/files/byte_buffer.hpp"

namespace wavfixture {

using ensemble::Bytes;

struct Format {
    uint16_t tag = 1;  // 1 PCM, 3 float
    uint16_t channels = 2;
    uint32_t rate = 48000;
    uint16_t bits = 16;
    bool extensible = false;  // written as tag 0xFFFE with `tag` as sub-format
};

inline void put16(Bytes& b, uint32_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
inline void put32(Bytes& b, uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

// One chunk with its header and, after odd-sized data, the pad byte.
inline Bytes chunk(const char* id, const Bytes& data, bool pad = true) {
    Bytes b(id, id + 4);
    put32(b, uint32_t(data.size()));
    b.insert(b.end(), data.begin(), data.end());
    if (pad && data.size() % 2 == 1) b.push_back(0);
    return b;
}

// "RIFF" size "WAVE" followed by the chunks as given.
inline Bytes riff(const std::vector<Bytes>& chunks) {
    Bytes body;
    for (const Bytes& c : chunks) body.insert(body.end(), c.begin(), c.end());
    Bytes b = {'R', 'I', 'F', 'F'};
    put32(b, uint32_t(body.size() + 4));
    b.insert(b.end(), {'W', 'A', 'V', 'E'});
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

inline uint16_t blockAlign(const Format& f) { return uint16_t(f.channels * f.bits / 8); }

inline Bytes fmtChunk(const Format& f) {
    Bytes d;
    put16(d, f.extensible ? 0xFFFE : f.tag);
    put16(d, f.channels);
    put32(d, f.rate);
    put32(d, f.rate * blockAlign(f));
    put16(d, blockAlign(f));
    put16(d, f.bits);
    if (f.extensible) {
        put16(d, 22);          // extension size
        put16(d, f.bits);      // valid bits
        put32(d, f.channels == 1 ? 0x4 : 0x3);  // speaker mask
        put16(d, f.tag);       // sub-format: its first two bytes are the tag
        const uint8_t guidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                      0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
        d.insert(d.end(), guidTail, guidTail + 14);
    }
    return chunk("fmt ", d);
}

// Encodes interleaved values (channels per frame as in `f`) in the file's sample format;
// integer formats take values in [-1, 1) and round to the nearest step.
inline Bytes encode(const Format& f, const std::vector<double>& values) {
    Bytes d;
    d.reserve(values.size() * f.bits / 8);
    for (double v : values) {
        if (f.tag == 3 && f.bits == 32) {
            const float x = float(v);
            uint32_t u;
            std::memcpy(&u, &x, 4);
            put32(d, u);
        } else if (f.tag == 3 && f.bits == 64) {
            uint64_t u;
            std::memcpy(&u, &v, 8);
            put32(d, uint32_t(u));
            put32(d, uint32_t(u >> 32));
        } else {
            const int shift = f.bits - 1;
            const double full = std::ldexp(1.0, shift);
            double q = std::nearbyint(v * full);
            q = std::fmax(-full, std::fmin(full - 1, q));
            const uint32_t u = uint32_t(int64_t(q));
            for (int i = 0; i < f.bits / 8; ++i) d.push_back(uint8_t(u >> (8 * i)));
        }
    }
    return d;
}

// The plain layout: "fmt " then "data".
inline Bytes wav(const Format& f, const Bytes& data) { return riff({fmtChunk(f), chunk("data", data)}); }
inline Bytes wav(const Format& f, const std::vector<double>& values) { return wav(f, encode(f, values)); }

inline void writeFile(const std::string& path, const Bytes& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) throw std::runtime_error("cannot write " + path);
    const size_t written = std::fwrite(bytes.data(), 1, bytes.size(), file);
    if (std::fclose(file) != 0 || written != bytes.size()) throw std::runtime_error("cannot write " + path);
}

}  // namespace wavfixture

namespace wavfixture {

// A deterministic drum pattern at 120 beats per minute, interleaved stereo in [-1, 1):
// a low thump on every beat, a noise snare on beats 2 and 4, a short hi-hat on every
// eighth, and a little background noise.
inline std::vector<double> drumPattern(uint32_t rate, size_t frames) {
    std::vector<double> values(2 * frames);
    uint32_t seed = 12345;
    auto noise = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return double(int32_t(seed)) * 0x1p-31;
    };
    const double eighth = 0.25;  // seconds
    double hatPrev = 0.0;
    for (size_t i = 0; i < frames; ++i) {
        const double t = double(i) / rate;
        const double inEighth = std::fmod(t, eighth);
        const long eighthIndex = long(t / eighth);
        const double inBeat = std::fmod(t, 2 * eighth);
        double v = 0.002 * noise();
        if (eighthIndex % 2 == 0) v += 0.7 * std::exp(-inBeat * 30.0) * std::sin(2 * 3.14159265358979323846 * 55.0 * inBeat);
        const double n = noise();
        if (eighthIndex % 4 == 2) v += 0.4 * std::exp(-inEighth * 25.0) * n;
        // Differences of noise put the hat above the split frequencies.
        v += 0.2 * std::exp(-inEighth * 200.0) * (n - hatPrev) * 0.5;
        hatPrev = n;
        v = std::fmax(-1.0, std::fmin(0.999, v));
        values[2 * i] = v;
        values[2 * i + 1] = 0.9 * v;
    }
    return values;
}

}  // namespace wavfixture
