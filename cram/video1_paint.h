// Painting a Video 1 block from its prepared colours.  Mask bit 4k + x
// belongs to the pixel in the block's row k (0 is the bottom row on screen)
// and column x; a set bit takes the first colour of the pixel's pair, a
// clear bit the second.  A two-colour block has one pair for all pixels; an
// eight-colour block one pair per 2x2 quadrant: lower left, lower right,
// upper left, upper right.
#pragma once

#include <cstdint>
#include <cstring>

#include "cram/video1_block.h"

namespace dovu {

struct Video1Pair {
    Video1Colour set;    // taken where the mask bit is 1
    Video1Colour clear;  // taken where the mask bit is 0
};

namespace video1_detail {

inline void Store(std::uint8_t *pixel, const Video1Colour &colour) {
    pixel[0] = colour.blue;
    pixel[1] = colour.green;
    pixel[2] = colour.red;
}

// Four bytes at once; only for a pixel that has another pixel of the same
// block row to its right, whose store then overwrites the fourth byte.
inline void StoreWide(std::uint8_t *pixel, const Video1Colour &colour) { std::memcpy(pixel, &colour, 4); }

inline const Video1Colour &Pick(const Video1Pair &pair, std::uint32_t bits, std::uint32_t bit) {
    return (bits & bit) ? pair.set : pair.clear;
}

// One row of four pixels; `left` and `right` are the pairs of its two halves.
inline void PaintWholeRow(std::uint8_t *row, std::uint32_t bits, const Video1Pair &left, const Video1Pair &right) {
    StoreWide(row + 0, Pick(left, bits, 1));
    StoreWide(row + 3, Pick(left, bits, 2));
    StoreWide(row + 6, Pick(right, bits, 4));
    Store(row + 9, Pick(right, bits, 8));
}

}  // namespace video1_detail

// `quadrants` holds the four pairs in the order lower left, lower right,
// upper left, upper right.
inline void PaintVideo1Mask(const Video1Block &block, std::uint16_t mask, const Video1Pair (&quadrants)[4]) {
    using namespace video1_detail;
    if (block.whole()) {
        std::uint8_t *row = block.bottomLeft;
        PaintWholeRow(row, mask, quadrants[0], quadrants[1]);
        row -= block.stride;
        PaintWholeRow(row, mask >> 4, quadrants[0], quadrants[1]);
        row -= block.stride;
        PaintWholeRow(row, mask >> 8, quadrants[2], quadrants[3]);
        row -= block.stride;
        PaintWholeRow(row, mask >> 12, quadrants[2], quadrants[3]);
        return;
    }
    // Clipped at the right edge or the top: only rows and columns inside.
    for (std::uint32_t k = 0; k < block.rows; ++k) {
        std::uint8_t *row = block.bottomLeft - k * block.stride;
        const std::uint32_t bits = mask >> (4 * k);
        for (std::uint32_t x = 0; x < block.columns; ++x) {
            const Video1Pair &pair = quadrants[(k / 2) * 2 + x / 2];
            Store(row + 3 * x, Pick(pair, bits, 1u << x));
        }
    }
}

inline void PaintVideo1TwoColour(const Video1Block &block, std::uint16_t mask, const Video1Pair &pair) {
    const Video1Pair quadrants[4] = {pair, pair, pair, pair};
    PaintVideo1Mask(block, mask, quadrants);
}

inline void PaintVideo1Solid(const Video1Block &block, const Video1Colour &colour) {
    using namespace video1_detail;
    if (block.whole()) {
        for (std::uint32_t k = 0; k < 4; ++k) {
            std::uint8_t *row = block.bottomLeft - k * block.stride;
            StoreWide(row + 0, colour);
            StoreWide(row + 3, colour);
            StoreWide(row + 6, colour);
            Store(row + 9, colour);
        }
        return;
    }
    for (std::uint32_t k = 0; k < block.rows; ++k) {
        std::uint8_t *row = block.bottomLeft - k * block.stride;
        for (std::uint32_t x = 0; x < block.columns; ++x) Store(row + 3 * x, colour);
    }
}

}  // namespace dovu
