#include "rgb/rgb_expand.h"

#include <cstddef>

#include "frame/byte_reader.h"

namespace dovu {

void RgbExpandFrame(const PalettedInstance &instance, const DecompressRecord &record) {
    const std::uint32_t width = instance.width;
    const std::uint32_t height = instance.height;
    const PaletteEntry *palette = instance.palette;
    ByteReader source(record.source, record.sourceLength);
    const std::size_t stride = std::size_t{width} * 3;

    // The first source row is the bottom row of the picture.
    for (std::uint32_t k = 0; k < height && source.remaining() > 0; ++k) {
        const std::uint32_t count = width <= source.remaining() ? width : source.remaining();
        const std::uint8_t *indices = source.bytes(count);
        std::uint8_t *out = record.destination + std::size_t{height - 1 - k} * stride;
        for (std::uint32_t x = 0; x < count; ++x) {
            const PaletteEntry &entry = palette[indices[x]];
            out[0] = entry.blue;
            out[1] = entry.green;
            out[2] = entry.red;
            out += 3;
        }
    }
}

}  // namespace dovu
