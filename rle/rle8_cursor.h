// SPDX-License-Identifier: BSD-2-Clause
// The RLE8 position and the pixels written at it.
//
// The position is a column and an output row.  Coded lines run from the
// bottom of the picture up, so the row starts at height - 1 and goes down.
// A delta may leave the column at or past the right edge; that excess turns
// into rows up only when the next pixel is written (c >= width) or at the
// next end of line (c > width: a run that ended exactly at the edge still
// counts as the row that it filled).
//
// The column is held as the room left in the row, width - c, negative past
// the edge, beside the byte offset of the position's pixel: most ops are
// runs that fit in the room, and they paint at the offset and take their
// pixels from the room with no other arithmetic.  Ops are carried out only
// while the row lies in the picture (the decoder ends the frame after the op
// that takes it above the top), so such a run needs no test of the row.
#pragma once

#include <cstddef>
#include <cstdint>

#include "rle/rle8_colours.h"
#include "rle/rle8_indices_plain.h"
#include "rle/rle8_runs_plain.h"
#include "rle/rle8_runs_sse2.h"

namespace dovu {

class Rle8Cursor {
public:
    Rle8Cursor(std::uint8_t *destination, std::uint32_t width, std::uint32_t height)
        : destination_(destination), width_(width), row_(std::int64_t{height} - 1), room_(width) {
        SetOffset();
    }

    // True once the position has left the picture at the top; the frame ends.
    bool AboveTop() const { return row_ < 0; }

    // True when `count` (at least 1) pixels from the position on lie in its
    // row: nothing folds and nothing is dropped.
    bool FitsInRow(std::uint32_t count) const { return count <= room_; }

    // Encoded run that FitsInRow: `count` pixels of one colour, given as
    // its pattern (rle8_colours.h).
    void PaintRunInRow(std::uint32_t count, std::uint64_t pattern) {
        simd::Rle8FillRun(destination_ + offset_, count, pattern);
        Advance(count);
    }

    // Absolute run that FitsInRow: one pixel for each index byte, in order.
    template <class Colours>
    void PaintIndicesInRow(const std::uint8_t *indices, std::uint32_t count, const Colours &colours) {
        Rle8ExpandIndices(destination_ + offset_, indices, count, colours);
        Advance(count);
    }

    // A column beyond the edge first gives one row up per whole width while
    // it exceeds the width: (c - 1) / width of them, none for c == width.
    void EndOfLine() {
        if (room_ < 0) row_ -= static_cast<std::int64_t>((Column() - 1) / width_);
        row_ -= 1;
        room_ = static_cast<std::int64_t>(width_);
        SetOffset();
    }

    // Moves right and up without writing and without folding.
    void Delta(std::uint8_t dx, std::uint8_t dy) {
        room_ -= dx;
        row_ -= dy;
        SetOffset();
    }

    // The runs that do not fit in the row: they fold at the right edge, row
    // by row, and pixels that would fall above the top row are dropped.
    void PaintRunAcrossRows(std::uint32_t count, std::uint64_t pattern) {
        Take(RunAcrossRows(destination_, width_, {row_, room_}, count, pattern));
    }

    template <class Colours>
    void PaintIndicesAcrossRows(const std::uint8_t *indices, std::uint32_t count, const Colours &colours) {
        Take(IndicesAcrossRows(destination_, width_, {row_, room_}, indices, count, colours));
    }

private:
    // What an op across rows leaves of the position; the offset follows
    // from it.  The work itself is out of line, since few streams have such
    // ops, and takes the position as numbers and gives it back in two
    // registers: the op loop keeps its own in registers throughout.
    struct RowAndRoom {
        std::int64_t row;
        std::int64_t room;
    };

    void Take(RowAndRoom position) {
        row_ = position.row;
        room_ = position.room;
        SetOffset();
    }

    [[gnu::noinline]] static RowAndRoom RunAcrossRows(std::uint8_t *destination, std::uint64_t width,
                                                      RowAndRoom position, std::uint32_t count, std::uint64_t pattern) {
        Rle8Cursor cursor(destination, width, position);
        while (count > 0 && cursor.FoldIntoPicture()) {
            const std::uint32_t n = cursor.SpanInRow(count);
            cursor.PaintRunInRow(n, pattern);
            count -= n;
        }
        return {cursor.row_, cursor.room_};
    }

    template <class Colours>
    [[gnu::noinline]] static RowAndRoom IndicesAcrossRows(std::uint8_t *destination, std::uint64_t width,
                                                          RowAndRoom position, const std::uint8_t *indices,
                                                          std::uint32_t count, const Colours &colours) {
        Rle8Cursor cursor(destination, width, position);
        while (count > 0 && cursor.FoldIntoPicture()) {
            const std::uint32_t n = cursor.SpanInRow(count);
            cursor.PaintIndicesInRow(indices, n, colours);
            indices += n;
            count -= n;
        }
        return {cursor.row_, cursor.room_};
    }

    Rle8Cursor(std::uint8_t *destination, std::uint64_t width, RowAndRoom position)
        : destination_(destination), width_(width), row_(position.row), room_(position.room) {
        SetOffset();
    }

    // Deltas add at most 255 to the column for each 4 bytes of a frame of at
    // most 2^32 bytes, so it stays far from wrapping.
    std::uint64_t Column() const { return static_cast<std::uint64_t>(static_cast<std::int64_t>(width_) - room_); }

    void Advance(std::uint32_t count) {
        room_ -= count;
        offset_ += std::size_t{count} * 3;
    }

    // The byte offset of the position's pixel.  It is used only while the
    // row lies in the picture and the column before the edge; other
    // positions give an offset that nothing reads.
    void SetOffset() { offset_ = (static_cast<std::size_t>(row_) * width_ + Column()) * 3; }

    // Folds a column at or past the right edge into the rows above; false
    // when the position's row then lies above the top of the picture.
    bool FoldIntoPicture() {
        if (room_ <= 0) {
            const std::uint64_t column = Column();
            row_ -= static_cast<std::int64_t>(column / width_);
            room_ = static_cast<std::int64_t>(width_ - column % width_);
        }
        if (row_ < 0) return false;
        SetOffset();
        return true;
    }

    // How many of `count` pixels fit in the row from the position on; the
    // room is at least 1 here.
    std::uint32_t SpanInRow(std::uint32_t count) const {
        return count < room_ ? count : static_cast<std::uint32_t>(room_);
    }

    std::uint8_t *destination_;
    std::uint64_t width_;
    std::int64_t row_;
    std::int64_t room_;
    std::size_t offset_ = 0;
};

}  // namespace dovu
