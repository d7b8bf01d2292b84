// Codebook rows built and painted with plain integer stores.  The SSE2
// twins in cinepak_pixels_sse2.h give the same bytes; cinepak_codebook_store.h
// and cinepak_paint.h choose between them.
//
// A pixel comes as one word, blue | green << 8 | red << 16.  A V4 entry is
// two row words whose low 6 bytes are two pixels; a V1 entry is two 16-byte
// slots, each a 12-byte row with every sample doubled and 4 bytes of
// padding, which these functions never write.
#pragma once

#include <cstddef>
#include <cstdint>

#include "frame/pixels.h"

namespace dovu::cinepak_plain {

// Four pixels stored as the 12 bytes of a row.
inline void PutFourPixels(std::uint8_t *out, std::uint32_t p0, std::uint32_t p1, std::uint32_t p2, std::uint32_t p3) {
    StoreTwelveBytes(out, p0 | std::uint64_t{p1} << 24 | std::uint64_t{p2} << 48, p2 >> 16 | p3 << 8);
}

// Samples s0 s1 into the top row word, s2 s3 into the bottom one.
inline void WriteV4Entry(std::uint64_t rows[2], const std::uint32_t pixels[4]) {
    rows[0] = pixels[0] | std::uint64_t{pixels[1]} << 24;
    rows[1] = pixels[2] | std::uint64_t{pixels[3]} << 24;
}

// s0 s0 s1 s1 into the first slot, s2 s2 s3 s3 into the second.
inline void WriteV1Entry(std::uint8_t slots[32], const std::uint32_t pixels[4]) {
    PutFourPixels(slots, pixels[0], pixels[0], pixels[1], pixels[1]);
    PutFourPixels(slots + 16, pixels[2], pixels[2], pixels[3], pixels[3]);
}

// One 12-byte output row from two row words side by side (the top 2 bytes
// of each 0), as an 8-byte and a 4-byte store.
inline void PutRowPair(std::uint8_t *out, std::uint64_t left, std::uint64_t right) {
    StoreTwelveBytes(out, left | right << 48, static_cast<std::uint32_t>(right >> 16));
}

// A whole V4 block at `out` from the row words of its four entries: a
// top-left, b top-right, c bottom-left, d bottom-right.  Writes exactly the
// block's 4 rows of 12 bytes.
inline void PutV4Block(std::uint8_t *out, std::size_t stride, const std::uint64_t a[2], const std::uint64_t b[2],
                       const std::uint64_t c[2], const std::uint64_t d[2]) {
    PutRowPair(out, a[0], b[0]);
    PutRowPair(out + stride, a[1], b[1]);
    PutRowPair(out + 2 * stride, c[0], d[0]);
    PutRowPair(out + 3 * stride, c[1], d[1]);
}

}  // namespace dovu::cinepak_plain
