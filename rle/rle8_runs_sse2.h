// SPDX-License-Identifier: BSD-2-Clause
// The SSE2 twin of plain::Rle8FillRun, compiled when frame/simd.h says so:
// long runs in 16-byte words, short ones as the plain set stores them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "frame/simd.h"
#include "rle/rle8_runs_plain.h"

#if DOVU_HAVE_SSE2
#include <emmintrin.h>

namespace dovu::sse2 {

// The three 16-byte words of a colour's 48-byte (16-pixel) cycle, from its
// pattern.  The pattern and its copy 6 bytes up give bytes 0 to 13, which
// and their copy 12 bytes up give the first word; the second and third are
// the first moved down 1 and 2 bytes, their top bytes filled from its start.
// Where two copies meet, their bytes are equal (the offsets are multiples of
// 3 apart), so each word is the OR of its parts.
struct Rle8CycleWords {
    __m128i bytes0, bytes16, bytes32;
};

inline Rle8CycleWords CycleWords(std::uint64_t pattern) {
    const __m128i word = _mm_set_epi64x(0, static_cast<long long>(pattern));
    const __m128i fourteen = _mm_or_si128(word, _mm_slli_si128(word, 6));
    const __m128i bytes0 = _mm_or_si128(fourteen, _mm_slli_si128(fourteen, 12));
    return {bytes0, _mm_or_si128(_mm_srli_si128(bytes0, 1), _mm_slli_si128(bytes0, 14)),
            _mm_or_si128(_mm_srli_si128(bytes0, 2), _mm_slli_si128(bytes0, 13))};
}

// `count` (6 or more) pixels: 16-byte words of the cycle from the start, and
// one that ends exactly at the end.  That one begins 2 bytes into a pixel
// (16 bytes before a multiple of 3), as the cycle's third word does (at byte
// 32).
inline void Rle8FillLongRun(std::uint8_t *out, std::uint32_t count, std::uint64_t pattern) {
    const Rle8CycleWords cycle = CycleWords(pattern);
    const __m128i bytes0 = cycle.bytes0;
    const __m128i bytes16 = cycle.bytes16;
    const __m128i bytes32 = cycle.bytes32;
    const std::size_t bytes = std::size_t{count} * 3;
    std::uint8_t *const end = out + bytes;
    std::size_t unwritten = bytes;
    for (; unwritten > 48; unwritten -= 48) {
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out), bytes0);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 16), bytes16);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 32), bytes32);
        out += 48;
    }
    // 1 to 48 bytes left, the run at least 18: as in the plain set.
    if (unwritten > 16) _mm_storeu_si128(reinterpret_cast<__m128i *>(out), bytes0);
    if (unwritten > 32) _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 16), bytes16);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(end - 16), bytes32);
}

// plain::Rle8FillRun's bytes.
[[gnu::always_inline]] inline void Rle8FillRun(std::uint8_t *out, std::uint32_t count, std::uint64_t pattern) {
    if (count <= 5) {
        Rle8FillShortRun(out, count, pattern);
    } else {
        Rle8FillLongRun(out, count, pattern);
    }
}

}  // namespace dovu::sse2

#endif
