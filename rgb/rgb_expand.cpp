#include "rgb/rgb_expand.h"

#include <cstddef>
#include <cstring>

#include "frame/byte_reader.h"

namespace dovu {

namespace {

// An entry's four bytes in one load.  Stored whole at a pixel, the fourth
// (the unused byte) lands on the first byte of the pixel to its right.
inline std::uint32_t EntryWord(const PaletteEntry *palette, std::uint8_t index) {
    std::uint32_t word;
    std::memcpy(&word, palette + index, 4);
    return word;
}

// One row of `count` pixels (at least 1), left to right.  Every pixel but
// the last is stored as 4 bytes, the spilled byte being overwritten by the
// next pixel; the last is stored as 3, since the byte after the row belongs
// to the row below, which is already written.
void ExpandRow(std::uint8_t *out, const std::uint8_t *indices, std::uint32_t count, const PaletteEntry *palette) {
    std::uint32_t x = 0;
    for (; x + 4 < count; x += 4) {
        const std::uint32_t p0 = EntryWord(palette, indices[x]);
        const std::uint32_t p1 = EntryWord(palette, indices[x + 1]);
        const std::uint32_t p2 = EntryWord(palette, indices[x + 2]);
        const std::uint32_t p3 = EntryWord(palette, indices[x + 3]);
        std::memcpy(out, &p0, 4);
        std::memcpy(out + 3, &p1, 4);
        std::memcpy(out + 6, &p2, 4);
        std::memcpy(out + 9, &p3, 4);
        out += 12;
    }
    for (; x + 1 < count; ++x) {
        const std::uint32_t p = EntryWord(palette, indices[x]);
        std::memcpy(out, &p, 4);
        out += 3;
    }
    std::memcpy(out, palette + indices[x], 3);
}

}  // namespace

void RgbExpandFrame(const PalettedInstance &instance, const DecompressRecord &record) {
    const std::uint32_t width = instance.width;
    const std::uint32_t height = instance.height;
    const PaletteEntry *palette = instance.palette;
    ByteReader source(record.source, record.sourceLength);
    const std::size_t stride = std::size_t{width} * 3;

    // The first source row is the bottom row of the picture; a row cut by
    // the source's end is expanded as far as its index bytes go.
    for (std::uint32_t k = 0; k < height && width > 0; ++k) {
        const std::uint32_t count = source.available(width);
        if (count == 0) return;
        ExpandRow(record.destination + std::size_t{height - 1 - k} * stride, source.bytes(count), count, palette);
    }
}

}  // namespace dovu
