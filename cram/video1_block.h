// Where a Video 1 block lands in the output picture, and how much of it
// shows.  A block covers four output rows upwards from its bottom row and
// four columns rightwards; at the right edge and the top of a picture whose
// size is not a multiple of 4, its pixels outside the picture are dropped.
#pragma once

#include <cstddef>
#include <cstdint>

namespace dovu {

// Three output bytes of one colour, ready to store, and a fourth so that a
// row of a whole block can be stored four bytes a pixel, each store's last
// byte overwritten by the next pixel.
struct Video1Colour {
    std::uint8_t blue;
    std::uint8_t green;
    std::uint8_t red;
    std::uint8_t unused;
};

struct Video1Block {
    std::uint8_t *bottomLeft;  // first byte of the block's bottom-left pixel; null when no pixel shows
    std::size_t stride;        // bytes from one output row to the next
    std::uint32_t columns;     // columns that lie inside the picture, 0 to 4
    std::uint32_t rows;        // rows that lie inside the picture, 0 to 4

    bool whole() const { return columns == 4 && rows == 4; }
};

}  // namespace dovu
