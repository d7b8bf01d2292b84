// SPDX-License-Identifier: BSD-2-Clause
// RLE8's absolute runs: one pixel for each index byte.  Each pixel is
// stored as its colour's pixel word (Rle8Colours), the fourth byte landing
// on the next pixel's first byte, which the next store writes again; the
// run's last pixel exactly, as its first 2 bytes and its last 2.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "rle/rle8_colours.h"

namespace dovu {

namespace rle8_detail {

[[gnu::always_inline]] inline void StorePixelSpilling(std::uint8_t *out, std::uint32_t pixel) {
    std::memcpy(out, &pixel, 4);
}

[[gnu::always_inline]] inline void StoreLastPixel(std::uint8_t *out, std::uint32_t pixel) {
    const std::uint16_t blueGreen = static_cast<std::uint16_t>(pixel);
    const std::uint16_t greenRed = static_cast<std::uint16_t>(pixel >> 8);
    std::memcpy(out, &blueGreen, 2);
    std::memcpy(out + 1, &greenRed, 2);
}

}  // namespace rle8_detail

// Eight pixels from their index bytes; the last spills only where
// `spillLast`.
template <class Colours>
[[gnu::always_inline]] inline void Rle8ExpandEight(std::uint8_t *out, const std::uint8_t *indices,
                                                   const Colours &colours, bool spillLast) {
    using rle8_detail::StoreLastPixel;
    using rle8_detail::StorePixelSpilling;
    // The eight index bytes in two loads, each taken apart from its low end.
    std::uint32_t low, high;
    std::memcpy(&low, indices, 4);
    std::memcpy(&high, indices + 4, 4);
    StorePixelSpilling(out, colours.Pixel(static_cast<std::uint8_t>(low)));
    StorePixelSpilling(out + 3, colours.Pixel(static_cast<std::uint8_t>(low >> 8)));
    low >>= 16;
    StorePixelSpilling(out + 6, colours.Pixel(static_cast<std::uint8_t>(low)));
    StorePixelSpilling(out + 9, colours.Pixel(static_cast<std::uint8_t>(low >> 8)));
    StorePixelSpilling(out + 12, colours.Pixel(static_cast<std::uint8_t>(high)));
    StorePixelSpilling(out + 15, colours.Pixel(static_cast<std::uint8_t>(high >> 8)));
    high >>= 16;
    StorePixelSpilling(out + 18, colours.Pixel(static_cast<std::uint8_t>(high)));
    const std::uint32_t p7 = colours.Pixel(static_cast<std::uint8_t>(high >> 8));
    if (spillLast) {
        StorePixelSpilling(out + 21, p7);
    } else {
        StoreLastPixel(out + 21, p7);
    }
}

// `count` (at least 1) pixels from `out` on, their index bytes at
// `indices`.  From 8 pixels on, eight at a time while a ninth follows them,
// then the last eight again from their start (the pixels stored twice take
// the same bytes twice); a shorter run from both ends the same way.  Out of
// line: it needs registers that the op loop keeps.
template <class Colours>
[[gnu::noinline]] void Rle8ExpandIndices(std::uint8_t *out, const std::uint8_t *indices, std::uint32_t count,
                                         const Colours &colours) {
    using rle8_detail::StoreLastPixel;
    using rle8_detail::StorePixelSpilling;
    if (count >= 8) {
        const std::size_t last8 = count - 8;
        for (std::size_t k = 0; k < last8; k += 8) Rle8ExpandEight(out + 3 * k, indices + k, colours, true);
        Rle8ExpandEight(out + 3 * last8, indices + last8, colours, false);
        return;
    }
    if (count >= 4) {
        // Pixels 0 to 2, each spilling into the next, then the last four.
        const std::size_t last4 = count - 4;
        std::uint8_t *const tail = out + 3 * last4;
        StorePixelSpilling(out, colours.Pixel(indices[0]));
        StorePixelSpilling(out + 3, colours.Pixel(indices[1]));
        StorePixelSpilling(out + 6, colours.Pixel(indices[2]));
        StorePixelSpilling(tail, colours.Pixel(indices[last4]));
        StorePixelSpilling(tail + 3, colours.Pixel(indices[last4 + 1]));
        StorePixelSpilling(tail + 6, colours.Pixel(indices[last4 + 2]));
        StoreLastPixel(tail + 9, colours.Pixel(indices[last4 + 3]));
        return;
    }
    for (std::uint32_t k = 0; k + 1 < count; ++k) StorePixelSpilling(out + 3 * k, colours.Pixel(indices[k]));
    StoreLastPixel(out + 3 * (count - 1), colours.Pixel(indices[count - 1]));
}

}  // namespace dovu
