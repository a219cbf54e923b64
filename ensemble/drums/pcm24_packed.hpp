// Four packed 24-bit PCM samples made floats at once, for the reader's decoder and for
// the analysis that decodes as it filters. The same bits as one sample at a time: each
// sample's three bytes go to the top of a 32-bit lane, the shift sign-extends, a 24-bit
// integer is exact in a float and scaling by 2^-23 is exact too.
#pragma once

#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#include <tmmintrin.h>
#define ENSEMBLE_PCM24_PACKED 1

namespace ensemble {

// Reads 16 bytes at `in`, of which it uses 12. Needs SSSE3: only functions built for it
// call it, after __builtin_cpu_supports("ssse3").
__attribute__((target("ssse3"), always_inline)) inline __m128 decodePcm24Four(const uint8_t* in) {
    const __m128i spread = _mm_setr_epi8(-1, 0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11);
    const __m128i raw = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    return _mm_mul_ps(_mm_cvtepi32_ps(_mm_srai_epi32(_mm_shuffle_epi8(raw, spread), 8)), _mm_set1_ps(0x1p-23f));
}

}  // namespace ensemble
#endif
