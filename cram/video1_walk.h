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
#include "cram/video1_paint.h"
#include "dovu/codec.h"
#include "frame/byte_reader.h"

namespace dovu {

// B values 0x84 to 0x87 skip (B - 0x84) * 256 + A block positions: the code
// word less 0x8400.
inline bool IsVideo1Skip(std::uint16_t code) { return code >= 0x8400 && code <= 0x87FF; }

// Painter: bool operator()(ByteReader &, std::uint16_t code, const Block &)
// for Block Video1WholeBlock and Video1EdgeBlock; it reads the block's
// colours after its code word and paints the block, or gives false,
// painting nothing, when the colours are not whole.  IsSolid(code) tells a
// solid block's code word, and SolidColour(code) its colour: the walk paints
// whole solid blocks itself.
template <class Painter>
void WalkVideo1Frame(std::uint32_t width, std::uint32_t height, const DecompressRecord &record, Painter &&paint) {
    ByteReader source(record.source, record.sourceLength);
    const std::size_t stride = std::size_t{width} * 3;
    // A row of blocks has ceil(width / 4) positions; width 0 still moves up a
    // row of blocks at every position.
    const std::uint32_t positionsPerRow = width == 0 ? 1 : static_cast<std::uint32_t>((std::uint64_t{width} + 3) / 4);
    const std::uint32_t wholeColumns = width / 4;  // positions whose four columns lie inside the picture
    // The block counter starts at the count of positions that a picture whose
    // sides are multiples of 4 has, plus 1, and every code word takes the
    // positions it covers, so it reaches 0 at the word for one position of
    // the picture: the only place where a zero code word is the end word.
    const std::uint64_t endPosition = std::uint64_t{(width * height) / 16};

    std::int64_t bottomRow = std::int64_t{height} - 1;  // output row of the row of blocks' lowest pixels
    std::uint64_t rowPosition = 0;                       // position of the row of blocks' first block
    std::uint32_t column = 0;                            // block position within its row of blocks
    while (bottomRow >= 0) {
        std::uint8_t *const rowStart = record.destination + static_cast<std::size_t>(bottomRow) * stride;
        const bool rowWhole = bottomRow >= 3;
        // positionsPerRow, which no block of the row has, when the end word's
        // position lies in another row.
        const std::uint32_t endColumn = endPosition >= rowPosition && endPosition - rowPosition < positionsPerRow
                                            ? static_cast<std::uint32_t>(endPosition - rowPosition)
                                            : positionsPerRow;

        // Blocks wholly inside the picture, then those cut by its edge.
        const std::uint32_t wholeInRow = rowWhole ? wholeColumns : 0;
        while (column < wholeInRow) {
            std::uint16_t code = source.le16();
            if (source.exhausted()) return;
            // Runs of solid blocks, the commonest kind, in a loop of their own
            // that needs few registers.
            while (paint.IsSolid(code)) {
                const Video1WholeBlock block{rowStart + std::size_t{column} * 12, stride};
                PaintVideo1Solid(block, paint.SolidColour(code));
                if (++column == wholeInRow) break;
                code = source.le16();
                if (source.exhausted()) return;
            }
            if (column == wholeInRow) break;
            if (IsVideo1Skip(code)) {
                column += code - 0x8400u;
                continue;
            }
            if (code == 0 && column == endColumn) return;
            if (!paint(source, code, Video1WholeBlock{rowStart + std::size_t{column} * 12, stride})) return;
            ++column;
        }
        while (column < positionsPerRow) {
            const std::uint16_t code = source.le16();
            if (source.exhausted()) return;
            if (IsVideo1Skip(code)) {
                column += code - 0x8400u;
                continue;
            }
            if (code == 0 && column == endColumn) return;
            const std::uint64_t x = std::uint64_t{column} * 4;
            Video1EdgeBlock block{nullptr, stride, 0, 0};
            if (x < width) {
                block.bottomLeft = rowStart + x * 3;
                block.columns = width - x >= 4 ? 4 : static_cast<std::uint32_t>(width - x);
                block.rows = rowWhole ? 4 : static_cast<std::uint32_t>(bottomRow + 1);
            }
            if (!paint(source, code, block)) return;
            ++column;
        }
        // A skip may run on past this row of blocks, and past the next ones.
        const std::uint32_t rowsPassed = column / positionsPerRow;
        bottomRow -= std::int64_t{4} * rowsPassed;
        rowPosition += std::uint64_t{rowsPassed} * positionsPerRow;
        column %= positionsPerRow;
    }
}

}  // namespace dovu
