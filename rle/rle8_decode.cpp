// SPDX-License-Identifier: BSD-2-Clause
#include "rle/rle8_decode.h"

#include "frame/byte_reader.h"
#include "rle/rle8_colours.h"
#include "rle/rle8_cursor.h"

namespace dovu {

namespace {

// Second byte of a pair whose first byte is 0 (an escape).
constexpr std::uint8_t kEndOfLine = 0;
constexpr std::uint8_t kEndOfBitmap = 1;
constexpr std::uint8_t kDelta = 2;
// 3 to 255: an absolute run of that many index bytes, padded to an even count.

// The ops of the frame's even part, `length` bytes at `ops`.
template <class Colours>
void DecodeOps(const std::uint8_t *ops, std::size_t length, const Colours &colours, Rle8Cursor cursor) {
    for (std::size_t at = 0; at < length;) {
        // Encoded runs that fit in the row, the commonest op, in a loop of
        // their own that needs few registers.
        while (ops[at] != 0 && cursor.FitsInRow(ops[at])) {
            cursor.PaintRunInRow(ops[at], colours.Pattern(ops[at + 1]));
            at += 2;
            if (at == length) return;
        }
        const std::uint8_t count = ops[at];
        const std::uint8_t value = ops[at + 1];
        if (count != 0) {
            at += 2;
            cursor.PaintRunAcrossRows(count, colours.Pattern(value));
        } else if (value == kDelta) {
            if (length - at < 4) return;
            cursor.Delta(ops[at + 2], ops[at + 3]);
            at += 4;
        } else if (value >= 3) {
            const std::size_t bytes = 2 + value + (value & 1u);  // padded to an even count
            if (bytes > length - at) return;                     // a cut op is not carried out
            const std::uint8_t *indices = ops + at + 2;
            at += bytes;
            if (cursor.FitsInRow(value)) {
                cursor.PaintIndicesInRow(indices, value, colours);
                continue;
            }
            cursor.PaintIndicesAcrossRows(indices, value, colours);
        } else if (value == kEndOfLine) {
            at += 2;
            cursor.EndOfLine();
        } else {
            static_assert(kEndOfBitmap == 1, "the one value left after 0, 2 and 3 to 255");
            return;
        }
        if (cursor.AboveTop()) return;
    }
}

}  // namespace

void Rle8DecodeFrame(const PalettedInstance &instance, const DecompressRecord &record) {
    if (instance.width == 0 || instance.height == 0 || instance.palette == nullptr || record.destination == nullptr) {
        return;
    }
    // Every op has an even length and begins at an even offset, so the ops
    // that lie whole in the frame lie whole in its even part: a pair fits
    // wherever an op can begin before its end.
    ByteReader source(record.source, record.sourceLength);
    const std::size_t length = source.size() & ~1u;
    const std::uint8_t *ops = source.bytes(static_cast<std::uint32_t>(length));
    if (source.exhausted()) return;
    const Rle8Cursor cursor(record.destination, instance.width, instance.height);
    if (length < kRle8TableFrameBytes) {
        DecodeOps(ops, length, Rle8PaletteWords(instance.palette), cursor);
    } else {
        DecodeOps(ops, length, Rle8Colours(instance.palette), cursor);
    }
}

}  // namespace dovu
