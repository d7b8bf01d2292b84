// SPDX-License-Identifier: BSD-2-Clause
// Where a Video 1 block lands in the output picture, and how much of it
// shows.  A block covers four output rows upwards from its bottom row and
// four columns rightwards; at the right edge and the top of a picture whose
// size is not a multiple of 4, its pixels outside the picture are dropped.
#pragma once

#include <cstddef>
#include <cstdint>

namespace dovu {

// One colour's three output bytes as a number whose little-endian bytes are
// blue, green, red; bits 24 to 31 are always 0, so that colours can be
// shifted and combined into rows of pixels.
struct Video1Colour {
    std::uint32_t bgr;
};

// A block whose sixteen pixels all lie inside the picture.
struct Video1WholeBlock {
    std::uint8_t *bottomLeft;  // first byte of the block's bottom-left pixel
    std::size_t stride;        // bytes from one output row to the next
};

// A block cut by the picture's right edge or its top, or lying wholly
// outside (at width 0, or past a width that is not a multiple of 4).
struct Video1EdgeBlock {
    std::uint8_t *bottomLeft;  // first byte of the block's bottom-left pixel; null when no pixel shows
    std::size_t stride;        // bytes from one output row to the next
    std::uint32_t columns;     // columns that lie inside the picture, 0 to 3 (4 when only rows are cut)
    std::uint32_t rows;        // rows that lie inside the picture, 0 to 4
};

}  // namespace dovu
