// SPDX-License-Identifier: BSD-2-Clause
#include "rgb/rgb_expand.h"

#include <cstddef>

#include "frame/pixels.h"
#include "platform/byte_reader.h"

namespace dovu {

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
        ExpandIndices(record.destination + std::size_t{height - 1 - k} * stride, source.bytes(count), count, palette);
    }
}

}  // namespace dovu
