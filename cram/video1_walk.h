// SPDX-License-Identifier: BSD-2-Clause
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
#include "platform/byte_reader.h"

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

namespace video1_detail {

// The walk's state within one row of blocks.
struct Video1Row {
    std::uint8_t *start;      // first byte of the row of blocks' lowest output row
    std::size_t stride;       // bytes from one output row to the next
    std::int64_t bottomRow;   // output row of the row of blocks' lowest pixels
    std::uint32_t endColumn;  // the position of the end word, or positionsPerRow when it lies in another row
};

// What a code word does at its position: skip positions (moving the column
// on), end the frame (the end word), or code a block.
enum class Video1Step { Skipped, End, Block };

[[gnu::always_inline]] inline Video1Step StepOf(std::uint16_t code, std::uint32_t &column, std::uint32_t endColumn) {
    if (IsVideo1Skip(code)) {
        column += code - 0x8400u;
        return Video1Step::Skipped;
    }
    return code == 0 && column == endColumn ? Video1Step::End : Video1Step::Block;
}

// The blocks of a row whose four columns and four rows lie inside the
// picture, from `column` to `wholeInRow`.  False when the frame ends.  The
// painter comes by value, as do the edge blocks' below: it holds a palette
// pointer at most, which then stays in a register.
template <class Painter>
[[gnu::always_inline]] inline bool WalkWholeBlocks(ByteReader &source, const Painter paint, const Video1Row &row,
                                                   std::uint32_t wholeInRow, std::uint32_t &column) {
    while (column < wholeInRow) {
        std::uint16_t code = source.le16();
        if (source.exhausted()) return false;
        // Runs of solid blocks, the commonest kind, in a loop of their own
        // that needs few registers.
        while (paint.IsSolid(code)) {
            const Video1WholeBlock block{row.start + std::size_t{column} * 12, row.stride};
            PaintVideo1Solid(block, paint.SolidColour(code));
            if (++column == wholeInRow) return true;
            code = source.le16();
            if (source.exhausted()) return false;
        }
        if (IsVideo1Skip(code)) {
            column += code - 0x8400u;
            continue;
        }
        if (code == 0 && column == row.endColumn) return false;
        if (!paint(source, code, Video1WholeBlock{row.start + std::size_t{column} * 12, row.stride})) return false;
        ++column;
    }
    return true;
}

// The blocks of a row from `column` to its end that the picture's right
// edge or its top cuts, or that lie wholly outside it.  False when the frame
// ends.
template <class Painter>
[[gnu::always_inline]] inline bool WalkEdgeBlocks(ByteReader &source, const Painter paint, const Video1Row &row,
                                                  std::uint32_t width, std::uint32_t positionsPerRow,
                                                  std::uint32_t &column) {
    while (column < positionsPerRow) {
        const std::uint16_t code = source.le16();
        if (source.exhausted()) return false;
        const Video1Step step = StepOf(code, column, row.endColumn);
        if (step == Video1Step::Skipped) continue;
        if (step == Video1Step::End) return false;
        const std::uint64_t x = std::uint64_t{column} * 4;
        Video1EdgeBlock block{nullptr, row.stride, 0, 0};
        if (x < width) {
            block.bottomLeft = row.start + x * 3;
            block.columns = width - x >= 4 ? 4 : static_cast<std::uint32_t>(width - x);
            block.rows = row.bottomRow >= 3 ? 4 : static_cast<std::uint32_t>(row.bottomRow + 1);
        }
        if (!paint(source, code, block)) return false;
        ++column;
    }
    return true;
}

}  // namespace video1_detail

template <class Painter>
void WalkVideo1Frame(std::uint32_t width, std::uint32_t height, const DecompressRecord &record, Painter &&paint) {
    using namespace video1_detail;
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

    std::int64_t bottomRow = std::int64_t{height} - 1;
    std::uint64_t rowPosition = 0;  // position of the row of blocks' first block
    std::uint32_t column = 0;       // block position within its row of blocks
    while (bottomRow >= 0) {
        const bool endInRow = endPosition >= rowPosition && endPosition - rowPosition < positionsPerRow;
        const Video1Row row{record.destination + static_cast<std::size_t>(bottomRow) * stride, stride, bottomRow,
                            endInRow ? static_cast<std::uint32_t>(endPosition - rowPosition) : positionsPerRow};
        const std::uint32_t wholeInRow = bottomRow >= 3 ? wholeColumns : 0;
        if (!WalkWholeBlocks(source, paint, row, wholeInRow, column)) return;
        if (!WalkEdgeBlocks(source, paint, row, width, positionsPerRow, column)) return;
        // A skip may run on past this row of blocks, and past the next ones.
        const std::uint32_t rowsPassed = column / positionsPerRow;
        bottomRow -= std::int64_t{4} * rowsPassed;
        rowPosition += std::uint64_t{rowsPassed} * positionsPerRow;
        column %= positionsPerRow;
    }
}

}  // namespace dovu
