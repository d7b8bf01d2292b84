// SPDX-License-Identifier: BSD-2-Clause
#include "output/picture_scaling.h"

#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace dovu::host {

namespace {

// One row of the picture, its pixels `scale` times each, then the last
// pixel on to the padded width.
void ScaleRowToBgr24(const std::uint8_t *source, std::uint32_t width, unsigned scale, std::uint32_t paddedWidth,
                     std::uint8_t *target) {
    std::uint8_t *out = target;
    if (scale == 1) {
        std::memcpy(out, source, std::size_t{width} * 3);
        out += std::size_t{width} * 3;
    } else {
        for (std::uint32_t x = 0; x < width; ++x, source += 3) {
            for (unsigned repeat = 0; repeat < scale; ++repeat, out += 3) std::memcpy(out, source, 3);
        }
    }
    for (std::uint32_t x = width * scale; x < paddedWidth; ++x, out += 3) std::memcpy(out, out - 3, 3);
}

// Four pixels' 12 bytes as four bgr0 words, each pixel's bytes and a zero
// byte above them.  With SSE2: bytes 0-7 and 6-13 read side by side into
// one register, two pixels in the low 6 bytes of each half; each half's
// first pixel kept in its low word and its second moved up a byte into its
// high word.  That reads 2 bytes past the four pixels, so the row must
// hold a fifth.  Without: three words, their bytes taken apart in memory
// order, which the machine's own order is taken to be (checked below).
#if defined(__SSE2__)
constexpr std::uint32_t kFourReadsPixels = 5;  // pixels the row holds from the first of the four
inline void FourToBgr0(const std::uint8_t *source, std::uint8_t *target) {
    const __m128i pixels = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(source)),
                                              _mm_loadl_epi64(reinterpret_cast<const __m128i *>(source + 6)));
    const __m128i first = _mm_and_si128(pixels, _mm_set1_epi64x(0x0000'0000'00FF'FFFF));
    const __m128i second = _mm_and_si128(_mm_slli_epi64(pixels, 8), _mm_set1_epi64x(0x00FF'FFFF'0000'0000));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(target), _mm_or_si128(first, second));
}
#else
constexpr std::uint32_t kFourReadsPixels = 4;
inline void FourToBgr0(const std::uint8_t *source, std::uint8_t *target) {
    std::uint32_t first;
    std::uint32_t second;
    std::uint32_t third;
    std::memcpy(&first, source, 4);
    std::memcpy(&second, source + 4, 4);
    std::memcpy(&third, source + 8, 4);
    const std::uint32_t pixels[4] = {first & 0x00FFFFFFu, (first >> 24) | ((second & 0xFFFFu) << 8),
                                     (second >> 16) | ((third & 0xFFu) << 16), third >> 8};
    std::memcpy(target, pixels, 16);
}
#endif

// The same into 4 bytes a pixel.  Unenlarged, four pixels at a time (with
// SSE2 0.34 ms a 1280x720 picture, against 0.62 as words, which are
// themselves 1.7 times as fast as pixel by pixel); enlarged, each pixel but
// the last read as a word with the next pixel's first byte masked off; the
// last pixels byte by byte, so that nothing past the row is read.
void ScaleRowToBgr0(const std::uint8_t *source, std::uint32_t width, unsigned scale, std::uint32_t paddedWidth,
                    std::uint8_t *target) {
    static_assert(std::endian::native == std::endian::little, "pixels are taken as little-endian words");
    std::uint8_t *out = target;
    std::uint32_t x = 0;
    if (scale == 1) {
        for (; x + kFourReadsPixels <= width; x += 4, source += 12, out += 16) FourToBgr0(source, out);
    } else {
        for (; x + 1 < width; ++x, source += 3) {
            std::uint32_t pixel;
            std::memcpy(&pixel, source, 4);
            pixel &= 0x00FFFFFFu;
            for (unsigned repeat = 0; repeat < scale; ++repeat, out += 4) std::memcpy(out, &pixel, 4);
        }
    }
    for (; x < width; ++x, source += 3) {
        const std::uint8_t pixel[4] = {source[0], source[1], source[2], 0};
        for (unsigned repeat = 0; repeat < scale; ++repeat, out += 4) std::memcpy(out, pixel, 4);
    }
    for (std::uint32_t at = width * scale; at < paddedWidth; ++at, out += 4) std::memcpy(out, out - 4, 4);
}

template <unsigned kBytes>
void ScaleRow(const std::uint8_t *source, std::uint32_t width, unsigned scale, std::uint32_t paddedWidth,
              std::uint8_t *target) {
    if constexpr (kBytes == 3) {
        ScaleRowToBgr24(source, width, scale, paddedWidth, target);
    } else {
        ScaleRowToBgr0(source, width, scale, paddedWidth, target);
    }
}

template <unsigned kBytes>
void Scale(const std::uint8_t *source, PictureSize size, unsigned scale, PictureSize padded, std::uint8_t *target,
           std::ptrdiff_t stride) {
    const std::size_t rowBytes = std::size_t{padded.width} * kBytes;
    std::uint8_t *row = target;
    for (std::uint32_t y = 0; y < size.height; ++y) {
        ScaleRow<kBytes>(source + std::size_t{y} * size.width * 3, size.width, scale, padded.width, row);
        for (unsigned repeat = 1; repeat < scale; ++repeat) std::memcpy(row + repeat * stride, row, rowBytes);
        row += scale * stride;
    }
    for (std::uint32_t y = size.height * scale; y < padded.height; ++y, row += stride) {
        std::memcpy(row, row - stride, rowBytes);
    }
}

}  // namespace

void ScaleToBgr24(const std::uint8_t *source, PictureSize size, unsigned scale, PictureSize padded,
                  std::uint8_t *target, std::ptrdiff_t stride) {
    Scale<3>(source, size, scale, padded, target, stride);
}

void ScaleToBgr0(const std::uint8_t *source, PictureSize size, unsigned scale, PictureSize padded, std::uint8_t *target,
                 std::ptrdiff_t stride) {
    Scale<4>(source, size, scale, padded, target, stride);
}

}  // namespace dovu::host
