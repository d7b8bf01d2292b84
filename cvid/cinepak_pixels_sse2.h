// SPDX-License-Identifier: BSD-2-Clause
// The SSE2 twins of cinepak_pixels_plain.h, compiled when frame/simd.h
// says so.  The store writers give the plain ones' bytes and also write the
// zeros of a V1 slot's padding, which is 0 already (the page allocator
// zero-fills and nothing else writes it); the block painter spills.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "cvid/cinepak_pixels_plain.h"
#include "frame/simd.h"

#if DOVU_HAVE_SSE2
#include <emmintrin.h>

namespace dovu::sse2 {

// The same sums in 16-bit lanes, limited to 0..255 by the saturating pack,
// which is what the clamp table holds for every sum that can occur (the
// offsets lie within -256..254, so every sum within -256..509).
inline void CinepakEntryPixels(const std::uint8_t *lumas, CinepakChromaOffsets offsets, const std::uint8_t *,
                               std::uint32_t pixels[4]) {
    const auto blue = static_cast<short>(offsets.blue);
    const auto green = static_cast<short>(offsets.green);
    const auto red = static_cast<short>(offsets.red);
    std::uint32_t lumaBytes;
    std::memcpy(&lumaBytes, lumas, 4);
    const __m128i zero = _mm_setzero_si128();
    const __m128i luma = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(lumaBytes)), zero);
    const __m128i blueGreen = _mm_add_epi16(_mm_unpacklo_epi64(luma, luma),
                                            _mm_set_epi16(green, green, green, green, blue, blue, blue, blue));
    const __m128i redLanes = _mm_add_epi16(luma, _mm_set_epi16(0, 0, 0, 0, red, red, red, red));
    // B0..B3 G0..G3 R0..R3, then zeros; interleaved into B G R 0 per pixel.
    const __m128i channels = _mm_packus_epi16(blueGreen, redLanes);
    const __m128i bluesAndGreens = _mm_unpacklo_epi8(channels, _mm_srli_si128(channels, 4));
    const __m128i redsAndZeros = _mm_unpacklo_epi8(_mm_srli_si128(channels, 8), zero);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(pixels), _mm_unpacklo_epi16(bluesAndGreens, redsAndZeros));
}

inline __m128i LoadPixels(const std::uint32_t pixels[4]) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(pixels));
}

// In each 64-bit half, pixels a and b (its two 32-bit lanes) joined as
// a | b << 24: 6 bytes of output, the top 2 bytes 0.
inline __m128i JoinPixelPairs(__m128i pairs) {
    const __m128i first = _mm_and_si128(pairs, _mm_set_epi32(0, 0xFF'FFFF, 0, 0xFF'FFFF));
    const __m128i second =
        _mm_and_si128(_mm_srli_epi64(pairs, 8),
                      _mm_set_epi32(0xFFFF, static_cast<int>(0xFF00'0000u), 0xFFFF, static_cast<int>(0xFF00'0000u)));
    return _mm_or_si128(first, second);
}

// Lanes a a b b as one 12-byte row a a b b, then 4 bytes of 0.
inline __m128i DoubledRow(__m128i lanes) {
    const __m128i halves = JoinPixelPairs(lanes);
    return _mm_or_si128(_mm_move_epi64(halves), _mm_slli_si128(_mm_unpackhi_epi64(halves, _mm_setzero_si128()), 6));
}

inline void CinepakWriteV4Entry(std::uint64_t rows[2], const std::uint32_t pixels[4]) {
    _mm_storeu_si128(reinterpret_cast<__m128i *>(rows), JoinPixelPairs(LoadPixels(pixels)));
}

// Both slots whole, padding included.
inline void CinepakWriteV1Entry(std::uint8_t slots[32], const std::uint32_t pixels[4]) {
    const __m128i samples = LoadPixels(pixels);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(slots), DoubledRow(_mm_unpacklo_epi32(samples, samples)));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(slots + 16), DoubledRow(_mm_unpackhi_epi32(samples, samples)));
}

// One 12-byte output row from two row words as one 16-byte store, whose
// last 4 bytes (0) spill onto the next block's first pixel.
inline void CinepakPutRowPairSpilling(std::uint8_t *out, const std::uint64_t &left, const std::uint64_t &right) {
    const __m128i leftRow = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(&left));
    const __m128i rightRow = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(&right));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_or_si128(leftRow, _mm_slli_si128(rightRow, 6)));
}

// CinepakPutV4Block, whose rows each spill 4 bytes of 0 past the
// block: only for a block whose right neighbour is painted next.
inline void CinepakPutV4BlockSpilling(std::uint8_t *out, std::size_t stride, const std::uint64_t a[2],
                                      const std::uint64_t b[2], const std::uint64_t c[2], const std::uint64_t d[2]) {
    CinepakPutRowPairSpilling(out, a[0], b[0]);
    CinepakPutRowPairSpilling(out + stride, a[1], b[1]);
    CinepakPutRowPairSpilling(out + 2 * stride, c[0], d[0]);
    CinepakPutRowPairSpilling(out + 3 * stride, c[1], d[1]);
}

}  // namespace dovu::sse2

#endif
