// The RLE8 position and the pixels written at it.
//
// The position is a column and an output row.  Coded lines run from the
// bottom of the picture up, so the row starts at height - 1 and goes down.
// A delta may leave the column at or past the right edge; that excess turns
// into rows up only when the next pixel is written (c >= width) or at the
// next end of line (c > width: a run that ended exactly at the edge still
// counts as the row that it filled).
#pragma once

#include <cstddef>
#include <cstdint>

#include "dovu/codec.h"
#include "frame/pixels.h"

namespace dovu {

class Rle8Cursor {
public:
    Rle8Cursor(std::uint8_t *destination, std::uint32_t width, std::uint32_t height)
        : destination_(destination), width_(width), row_(std::int64_t{height} - 1) {}

    // True once the position has left the picture at the top; the frame ends.
    bool AboveTop() const { return row_ < 0; }

    // Encoded run: `count` pixels of one palette entry's colour, as
    // PaletteWord gives it.
    void PaintRun(std::uint32_t count, std::uint32_t word) {
        if (FitsInRow(count)) {
            FillPixels(PixelInRow(), count, word);
            column_ += count;
            return;
        }
        while (count > 0) {
            std::uint8_t *out = PixelAtPosition();
            if (out == nullptr) return;  // the rest of the run lies above the top row
            const std::uint32_t n = SpanInRow(count);
            FillPixels(out, n, word);
            column_ += n;
            count -= n;
        }
    }

    // Absolute run: one pixel for each index byte, in order.
    void PaintIndices(const std::uint8_t *indices, std::uint32_t count, const PaletteEntry *palette) {
        if (FitsInRow(count)) {
            ExpandIndices(PixelInRow(), indices, count, palette);
            column_ += count;
            return;
        }
        while (count > 0) {
            std::uint8_t *out = PixelAtPosition();
            if (out == nullptr) return;
            const std::uint32_t n = SpanInRow(count);
            ExpandIndices(out, indices, n, palette);
            indices += n;
            column_ += n;
            count -= n;
        }
    }

    // A column beyond the edge first gives one row up per whole width while
    // it exceeds the width: (c - 1) / width of them, none for c == width.
    void EndOfLine() {
        if (column_ > width_) row_ -= static_cast<std::int64_t>((column_ - 1) / width_);
        row_ -= 1;
        column_ = 0;
    }

    // Moves right and up without writing and without folding.
    void Delta(std::uint8_t dx, std::uint8_t dy) {
        column_ += dx;
        row_ -= dy;
    }

private:
    // The common case: `count` pixels from the position on stay inside a row
    // of the picture, so nothing folds and nothing is dropped.
    bool FitsInRow(std::uint32_t count) const { return column_ + count <= width_ && row_ >= 0; }

    std::uint8_t *PixelInRow() const {
        return destination_ + (static_cast<std::size_t>(row_) * width_ + static_cast<std::size_t>(column_)) * 3;
    }

    // Folds a column at or past the right edge into the rows above, then
    // gives the address of the pixel at the position, or nullptr when its
    // row lies above the top of the picture.
    std::uint8_t *PixelAtPosition() {
        if (column_ >= width_) {
            row_ -= static_cast<std::int64_t>(column_ / width_);
            column_ %= width_;
        }
        if (row_ < 0) return nullptr;
        return PixelInRow();
    }

    // How many of `count` pixels fit in the row from the current column on.
    std::uint32_t SpanInRow(std::uint32_t count) const {
        const std::uint64_t room = width_ - column_;
        return count < room ? count : static_cast<std::uint32_t>(room);
    }

    std::uint8_t *destination_;
    std::uint64_t width_;
    std::int64_t row_;
    // Wide enough that deltas never wrap it: each adds at most 255.
    std::uint64_t column_ = 0;
};

}  // namespace dovu
