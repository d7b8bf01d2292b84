#include "rle/rle8_decode.h"

#include "frame/byte_reader.h"
#include "frame/pixels.h"
#include "rle/rle8_cursor.h"

namespace dovu {

namespace {

// Second byte of a pair whose first byte is 0 (an escape).
constexpr std::uint8_t kEndOfLine = 0;
constexpr std::uint8_t kEndOfBitmap = 1;
constexpr std::uint8_t kDelta = 2;
// 3 to 255: an absolute run of that many index bytes, padded to an even count.

}  // namespace

void Rle8DecodeFrame(const PalettedInstance &instance, const DecompressRecord &record) {
    if (instance.width == 0 || instance.height == 0 || instance.palette == nullptr ||
        record.destination == nullptr) {
        return;
    }
    const PaletteEntry *palette = instance.palette;
    ByteReader source(record.source, record.sourceLength);
    Rle8Cursor cursor(record.destination, instance.width, instance.height);

    // Every op begins with a pair; the frame ends when no whole pair is left.
    for (;;) {
        const std::uint8_t *pair = source.bytes(2);
        if (source.exhausted()) return;
        const std::uint8_t count = pair[0];
        const std::uint8_t value = pair[1];
        if (count != 0) {
            cursor.PaintRun(count, PaletteWord(palette, value));
        } else if (value == kEndOfLine) {
            cursor.EndOfLine();
        } else if (value == kEndOfBitmap) {
            return;
        } else if (value == kDelta) {
            const std::uint8_t *offsets = source.bytes(2);
            if (source.exhausted()) return;  // a cut op is not carried out
            cursor.Delta(offsets[0], offsets[1]);
        } else {
            const std::uint8_t *indices = source.bytes(value + (value & 1u));  // padded to an even count
            if (source.exhausted()) return;
            cursor.PaintIndices(indices, value, palette);
        }
        if (cursor.AboveTop()) return;
    }
}

}  // namespace dovu
