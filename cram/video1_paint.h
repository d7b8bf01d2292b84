// SPDX-License-Identifier: BSD-2-Clause
// Painting a Video 1 block from its prepared colours.  Mask bit 4k + x
// belongs to the pixel in the block's row k (0 is the bottom row on screen)
// and column x; a set bit takes the first colour of the pixel's pair, a
// clear bit the second.  A two-colour block has one pair for all pixels; an
// eight-colour block one pair per 2x2 quadrant: lower left, lower right,
// upper left, upper right.
//
// A whole block is painted a row at a time: the row's 12 bytes are composed
// in registers and stored as 8 and 4 bytes, never reaching past the block;
// its painters are always inlined into the walk, where the prepared colours
// stay in registers.  Blocks cut by the picture's edge are painted pixel by
// pixel.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cram/video1_block.h"
#include "frame/pixels.h"

namespace dovu {

struct Video1Pair {
    Video1Colour set;    // taken where the mask bit is 1
    Video1Colour clear;  // taken where the mask bit is 0
};

namespace video1_detail {

// A row of pixels painted in the colours of a pair on the left half and
// another on the right: its bytes where every mask bit is clear, and what
// turns them into its bytes where every bit is set (the exclusive or of
// the two colours).
struct RowColours {
    std::uint64_t clearFirst, changeFirst;
    std::uint32_t clearLast, changeLast;
};

[[gnu::always_inline]] inline RowColours RowColoursOf(const Video1Pair &left, const Video1Pair &right) {
    // A colour's 3 bytes at 0 and 24 bits: the half row of 6 bytes.
    auto half = [](std::uint32_t bgr) { return std::uint64_t{bgr} * 0x0100'0001u; };
    const std::uint64_t clearLeft = half(left.clear.bgr), clearRight = half(right.clear.bgr);
    const std::uint64_t changeLeft = half(left.set.bgr ^ left.clear.bgr);
    const std::uint64_t changeRight = half(right.set.bgr ^ right.clear.bgr);
    return {clearLeft | clearRight << 48, changeLeft | changeRight << 48, static_cast<std::uint32_t>(clearRight >> 16),
            static_cast<std::uint32_t>(changeRight >> 16)};
}

// For each value of a row's four mask bits, the bytes of the pixels whose
// bit is set, among the row's first 8 and among its last 4.
struct RowMasks {
    std::uint64_t first[16];
    std::uint32_t last[16];
};

constexpr RowMasks MakeRowMasks() {
    RowMasks masks{};
    for (std::uint32_t bits = 0; bits < 16; ++bits) {
        for (std::uint32_t byte = 0; byte < 12; ++byte) {
            if (((bits >> (byte / 3)) & 1) == 0) continue;
            if (byte < 8) {
                masks.first[bits] |= std::uint64_t{0xFF} << (8 * byte);
            } else {
                masks.last[bits] |= std::uint32_t{0xFF} << (8 * (byte - 8));
            }
        }
    }
    return masks;
}

inline constexpr RowMasks kRowMasks = MakeRowMasks();

// A block row from its four mask bits.
[[gnu::always_inline]] inline void StoreMaskRow(std::uint8_t *row, std::uint32_t bits, const RowColours &colours) {
    StoreTwelveBytes(row, colours.clearFirst ^ (colours.changeFirst & kRowMasks.first[bits]),
                     colours.clearLast ^ (colours.changeLast & kRowMasks.last[bits]));
}

}  // namespace video1_detail

// `quadrants` holds the four pairs in the order lower left, lower right,
// upper left, upper right.
[[gnu::always_inline]] inline void PaintVideo1Mask(Video1WholeBlock block, std::uint16_t mask,
                                                   const Video1Pair (&quadrants)[4]) {
    using namespace video1_detail;
    const RowColours lower = RowColoursOf(quadrants[0], quadrants[1]);
    std::uint8_t *row = block.bottomLeft;
    StoreMaskRow(row, mask & 15, lower);
    row -= block.stride;
    StoreMaskRow(row, mask >> 4 & 15, lower);
    row -= block.stride;
    const RowColours upper = RowColoursOf(quadrants[2], quadrants[3]);
    StoreMaskRow(row, mask >> 8 & 15, upper);
    row -= block.stride;
    StoreMaskRow(row, mask >> 12, upper);
}

[[gnu::always_inline]] inline void PaintVideo1TwoColour(Video1WholeBlock block, std::uint16_t mask,
                                                        const Video1Pair &pair) {
    using namespace video1_detail;
    const RowColours colours = RowColoursOf(pair, pair);
    std::uint8_t *row = block.bottomLeft;
    StoreMaskRow(row, mask & 15, colours);
    row -= block.stride;
    StoreMaskRow(row, mask >> 4 & 15, colours);
    row -= block.stride;
    StoreMaskRow(row, mask >> 8 & 15, colours);
    row -= block.stride;
    StoreMaskRow(row, mask >> 12, colours);
}

[[gnu::always_inline]] inline void PaintVideo1Solid(Video1WholeBlock block, Video1Colour colour) {
    // The row's last 4 bytes are its first 8 from the third on.
    const std::uint64_t first = RepeatedPixel(colour.bgr);
    const auto last = static_cast<std::uint32_t>(first >> 16);
    std::uint8_t *row = block.bottomLeft;
    StoreTwelveBytes(row, first, last);
    row -= block.stride;
    StoreTwelveBytes(row, first, last);
    row -= block.stride;
    StoreTwelveBytes(row, first, last);
    row -= block.stride;
    StoreTwelveBytes(row, first, last);
}

// Blocks cut by the picture's edge: only the pixels inside.  They are few,
// and kept out of line so as not to crowd the walk's loop over whole blocks.
[[gnu::noinline]] inline void PaintVideo1Mask(Video1EdgeBlock block, std::uint16_t mask,
                                              const Video1Pair (&quadrants)[4]) {
    for (std::uint32_t k = 0; k < block.rows; ++k) {
        std::uint8_t *row = block.bottomLeft - k * block.stride;
        for (std::uint32_t x = 0; x < block.columns; ++x) {
            const Video1Pair &pair = quadrants[(k / 2) * 2 + x / 2];
            StorePixel(row + 3 * x, ((mask >> (4 * k + x)) & 1 ? pair.set : pair.clear).bgr);
        }
    }
}

[[gnu::noinline]] inline void PaintVideo1TwoColour(Video1EdgeBlock block, std::uint16_t mask, const Video1Pair &pair) {
    const Video1Pair quadrants[4] = {pair, pair, pair, pair};
    PaintVideo1Mask(block, mask, quadrants);
}

[[gnu::noinline]] inline void PaintVideo1Solid(Video1EdgeBlock block, Video1Colour colour) {
    for (std::uint32_t k = 0; k < block.rows; ++k) {
        std::uint8_t *row = block.bottomLeft - k * block.stride;
        for (std::uint32_t x = 0; x < block.columns; ++x) StorePixel(row + 3 * x, colour.bgr);
    }
}

}  // namespace dovu
