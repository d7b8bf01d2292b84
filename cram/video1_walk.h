// The frame walk shared by both Video 1 depths.  A frame codes the picture's
// 4x4 blocks in rows of blocks from the bottom of the picture to its top,
// left to right within a row.  Each code word (16 bits, low byte A first,
// then B) either skips block positions or codes one block, whose kind and
// colours the depth's painter reads.
//
// The walk stops when the top row of blocks is done, at the end word (a zero
// code word when the block counter reaches 0), when a skip runs past the
// picture, or when the next code word or a block's colours do not lie whole
// inside the frame's bytes; what is already painted stays.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cram/video1_block.h"
#include "dovu/codec.h"
#include "frame/byte_reader.h"

namespace dovu {

// B values 0x84 to 0x87 skip (B - 0x84) * 256 + A block positions.
inline bool IsVideo1Skip(std::uint8_t b) { return b >= 0x84 && b <= 0x87; }

// Painter: bool operator()(ByteReader &, std::uint16_t code, const Video1Block &)
// reads the block's colours after its code word and paints the block; it
// gives false, painting nothing, when the colours are not whole.
template <class Painter>
void WalkVideo1Frame(std::uint32_t width, std::uint32_t height, const DecompressRecord &record, Painter &&paint) {
    ByteReader source(record.source, record.sourceLength);
    const std::size_t stride = std::size_t{width} * 3;
    // A row of blocks has ceil(width / 4) positions; width 0 still moves up a
    // row of blocks at every position.
    const std::uint64_t positionsPerRow = width == 0 ? 1 : (std::uint64_t{width} + 3) / 4;

    std::uint64_t column = 0;                            // block position within its row of blocks
    std::int64_t bottomRow = std::int64_t{height} - 1;  // output row of the block's lowest pixels
    // The counter serves only the end word; it is the count of positions that
    // a picture whose sides are multiples of 4 has, plus 1.
    std::int64_t counter = std::int64_t{(width * height) / 16} + 1;

    while (bottomRow >= 0) {
        if (!source.has(2)) return;
        const std::uint8_t a = source.u8();
        const std::uint8_t b = source.u8();
        --counter;
        if (a == 0 && b == 0 && counter == 0) return;

        std::uint64_t advance = 1;
        if (IsVideo1Skip(b)) {
            advance = std::uint64_t{b - 0x84u} * 256 + a;
            counter -= static_cast<std::int64_t>(advance) - 1;
        } else {
            const std::uint64_t x = column * 4;
            Video1Block block{nullptr, stride, 0, 0};
            if (x < width) {
                block.columns = width - x >= 4 ? 4 : static_cast<std::uint32_t>(width - x);
                block.rows = bottomRow >= 3 ? 4 : static_cast<std::uint32_t>(bottomRow + 1);
                block.bottomLeft = record.destination + static_cast<std::size_t>(bottomRow) * stride + x * 3;
            }
            if (!paint(source, static_cast<std::uint16_t>(b << 8 | a), block)) return;
        }
        column += advance;
        bottomRow -= static_cast<std::int64_t>(4 * (column / positionsPerRow));
        column %= positionsPerRow;
    }
}

}  // namespace dovu
