// The generator's only source of variety: a hash of a musical position and a key.
#pragma once

#include <cmath>
#include <cstdint>

namespace ensemble::hashing {

// Stateless 32-bit integer mix: every random-looking value comes from it, so that a
// generation depends on its inputs alone.
inline uint32_t mix(uint32_t x) {
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    x ^= x >> 16;
    return x;
}

// A position in ticks of 1/960 beat, halves away from zero, modulo 2^32.
inline uint32_t tickOf(double position) {
    return uint32_t(uint64_t(std::llround(position * 960.0)));
}

inline uint32_t hashPosition(double position, uint32_t key) {
    return mix((tickOf(position) * 0x9E3779B9u + 0x85EBCA6Bu) ^ key);
}

}  // namespace ensemble::hashing
