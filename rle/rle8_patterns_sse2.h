// SPDX-License-Identifier: BSD-2-Clause
// The SSE2 twin of plain::Rle8BuildPatterns, compiled when frame/simd.h says
// so: four entries a step, their colours widened to 64-bit lanes and each
// lane ORed with its copies 24 and 48 bits up.
#pragma once

#include <cstdint>

#include "dovu/codec.h"
#include "frame/simd.h"
#include "rle/rle8_patterns_plain.h"

#if DOVU_HAVE_SSE2
#include <emmintrin.h>

namespace dovu::sse2 {

inline void Rle8BuildPatterns(const PaletteEntry *palette, std::uint64_t patterns[256]) {
    const __m128i colourBytes = _mm_set1_epi32(0xFF'FFFF);
    const __m128i zero = _mm_setzero_si128();
    for (int index = 0; index < 256; index += 4) {
        const __m128i entries =
            _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i *>(palette + index)), colourBytes);
        const __m128i low = _mm_unpacklo_epi32(entries, zero);
        const __m128i high = _mm_unpackhi_epi32(entries, zero);
        const __m128i lowPatterns = _mm_or_si128(low, _mm_or_si128(_mm_slli_epi64(low, 24), _mm_slli_epi64(low, 48)));
        const __m128i highPatterns =
            _mm_or_si128(high, _mm_or_si128(_mm_slli_epi64(high, 24), _mm_slli_epi64(high, 48)));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(patterns + index), lowPatterns);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(patterns + index + 2), highPatterns);
    }
}

}  // namespace dovu::sse2

#endif
