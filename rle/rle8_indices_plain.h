// RLE8's absolute runs: one pixel for each index byte.  Each pixel is
// stored as the first 4 bytes of its colour's pattern, the fourth landing on
// the next pixel's first byte, which the next store writes again; the run's
// last pixel exactly, as its first 2 bytes and its last 2.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "rle/rle8_colours.h"

namespace dovu {

namespace rle8_detail {

[[gnu::always_inline]] inline void StorePixelSpilling(std::uint8_t *out, std::uint64_t pattern) {
    const std::uint32_t bytes = static_cast<std::uint32_t>(pattern);
    std::memcpy(out, &bytes, 4);
}

[[gnu::always_inline]] inline void StoreLastPixel(std::uint8_t *out, std::uint64_t pattern) {
    const std::uint16_t blueGreen = static_cast<std::uint16_t>(pattern);
    const std::uint16_t greenRed = static_cast<std::uint16_t>(pattern >> 8);
    std::memcpy(out, &blueGreen, 2);
    std::memcpy(out + 1, &greenRed, 2);
}

}  // namespace rle8_detail

// `count` (at least 1) pixels from `out` on.  Four at a time while a fifth
// follows them, then the last four (or all of a shorter run) again from
// their start: the ones stored twice take the same bytes twice.  Out of
// line: its loop needs registers that the op loop keeps.
[[gnu::noinline]] inline void Rle8ExpandIndices(std::uint8_t *out, const std::uint8_t *indices, std::uint32_t count,
                                                const Rle8Colours &colours) {
    using rle8_detail::StoreLastPixel;
    using rle8_detail::StorePixelSpilling;
    if (count < 4) {
        for (std::uint32_t k = 0; k + 1 < count; ++k) StorePixelSpilling(out + 3 * k, colours[indices[k]]);
        StoreLastPixel(out + 3 * (count - 1), colours[indices[count - 1]]);
        return;
    }
    const std::size_t last4 = count - 4;
    for (std::size_t k = 0; k < last4; k += 4) {
        const std::uint64_t p0 = colours[indices[k]];
        const std::uint64_t p1 = colours[indices[k + 1]];
        const std::uint64_t p2 = colours[indices[k + 2]];
        const std::uint64_t p3 = colours[indices[k + 3]];
        StorePixelSpilling(out + 3 * k, p0);
        StorePixelSpilling(out + 3 * k + 3, p1);
        StorePixelSpilling(out + 3 * k + 6, p2);
        StorePixelSpilling(out + 3 * k + 9, p3);
    }
    std::uint8_t *const tail = out + 3 * last4;
    const std::uint64_t p0 = colours[indices[last4]];
    const std::uint64_t p1 = colours[indices[last4 + 1]];
    const std::uint64_t p2 = colours[indices[last4 + 2]];
    const std::uint64_t p3 = colours[indices[last4 + 3]];
    StorePixelSpilling(tail, p0);
    StorePixelSpilling(tail + 3, p1);
    StorePixelSpilling(tail + 6, p2);
    StoreLastPixel(tail + 9, p3);
}

}  // namespace dovu
