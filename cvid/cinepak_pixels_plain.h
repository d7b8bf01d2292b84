// SPDX-License-Identifier: BSD-2-Clause
// Cinepak's pixel work with plain integer code: an entry's colour
// conversion, the codebook store writers and the whole-block painter.  The
// SSE2 twins in cinepak_pixels_sse2.h give the same bytes; frame/simd.h
// chooses between them.
//
// A pixel comes as one word, blue | green << 8 | red << 16.  A V4 entry is
// two row words whose low 6 bytes are two pixels; a V1 entry is two 16-byte
// slots, each a 12-byte row with every sample doubled and 4 bytes of
// padding, which these functions never write.  CinepakChromaOffsets and
// the exact block painter, which both sets use, stand outside namespace
// plain.
#pragma once

#include <cstddef>
#include <cstdint>

#include "frame/pixels.h"
#include "frame/simd.h"

namespace dovu {

// What an entry's chroma pair adds to each channel of its four lumas.
struct CinepakChromaOffsets {
    std::int32_t blue, green, red;
};

// One 12-byte output row from two row words side by side (the top 2 bytes
// of each 0), as an 8-byte and a 4-byte store.
inline void CinepakPutRowPair(std::uint8_t *out, std::uint64_t left, std::uint64_t right) {
    StoreTwelveBytes(out, left | right << 48, static_cast<std::uint32_t>(right >> 16));
}

// A whole V4 block at `out` from the row words of its four entries: a
// top-left, b top-right, c bottom-left, d bottom-right.  Writes exactly the
// block's 4 rows of 12 bytes.  It has no SIMD twin (SSE2 has no 12-byte
// store either: a row is an 8-byte and a 4-byte store on both paths), so it
// stands outside namespace plain, and both sets paint with it the blocks
// that must not spill.
inline void CinepakPutV4Block(std::uint8_t *out, std::size_t stride, const std::uint64_t a[2], const std::uint64_t b[2],
                              const std::uint64_t c[2], const std::uint64_t d[2]) {
    CinepakPutRowPair(out, a[0], b[0]);
    CinepakPutRowPair(out + stride, a[1], b[1]);
    CinepakPutRowPair(out + 2 * stride, c[0], d[0]);
    CinepakPutRowPair(out + 3 * stride, c[1], d[1]);
}

namespace plain {

// The pixels of an entry's four lumas (its stream bytes Y0 Y1 Y2 Y3): each
// channel Y + offset looked up in the clamp table, whose entry v (-256 to
// 639) is v limited to 0..255.
inline void CinepakEntryPixels(const std::uint8_t *lumas, CinepakChromaOffsets offsets, const std::uint8_t *clamp,
                               std::uint32_t pixels[4]) {
    const std::uint8_t *blue = clamp + offsets.blue;
    const std::uint8_t *green = clamp + offsets.green;
    const std::uint8_t *red = clamp + offsets.red;
    for (int k = 0; k < 4; ++k) {
        const std::uint8_t y = lumas[k];
        pixels[k] = std::uint32_t{blue[y]} | std::uint32_t{green[y]} << 8 | std::uint32_t{red[y]} << 16;
    }
}

// Four pixels stored as the 12 bytes of a row.
inline void CinepakPutFourPixels(std::uint8_t *out, std::uint32_t p0, std::uint32_t p1, std::uint32_t p2,
                                 std::uint32_t p3) {
    StoreTwelveBytes(out, p0 | std::uint64_t{p1} << 24 | std::uint64_t{p2} << 48, p2 >> 16 | p3 << 8);
}

// Samples s0 s1 into the top row word, s2 s3 into the bottom one.
inline void CinepakWriteV4Entry(std::uint64_t rows[2], const std::uint32_t pixels[4]) {
    rows[0] = pixels[0] | std::uint64_t{pixels[1]} << 24;
    rows[1] = pixels[2] | std::uint64_t{pixels[3]} << 24;
}

// s0 s0 s1 s1 into the first slot, s2 s2 s3 s3 into the second.
inline void CinepakWriteV1Entry(std::uint8_t slots[32], const std::uint32_t pixels[4]) {
    CinepakPutFourPixels(slots, pixels[0], pixels[0], pixels[1], pixels[1]);
    CinepakPutFourPixels(slots + 16, pixels[2], pixels[2], pixels[3], pixels[3]);
}

// The painter for a block whose right neighbour is painted next, which may
// write past the block onto that neighbour's first pixel of every row.  The
// plain one writes exactly the block.
inline void CinepakPutV4BlockSpilling(std::uint8_t *out, std::size_t stride, const std::uint64_t a[2],
                                      const std::uint64_t b[2], const std::uint64_t c[2], const std::uint64_t d[2]) {
    CinepakPutV4Block(out, stride, a, b, c, d);
}

}  // namespace plain
}  // namespace dovu
