#include "output/picture_scaling.h"

#include <cstring>

namespace dovu::host {

namespace {

// One row of the picture written `scale` times over, its pixels `scale`
// times each, then the last pixel on to the padded width.
template <unsigned kBytes>
void ScaleRow(const std::uint8_t *source, std::uint32_t width, unsigned scale, std::uint32_t paddedWidth,
              std::uint8_t *target) {
    std::uint8_t *out = target;
    if (kBytes == 3 && scale == 1) {
        std::memcpy(out, source, std::size_t{width} * 3);
        out += std::size_t{width} * 3;
    } else {
        for (std::uint32_t x = 0; x < width; ++x, source += 3) {
            for (unsigned repeat = 0; repeat < scale; ++repeat, out += kBytes) {
                out[0] = source[0];
                out[1] = source[1];
                out[2] = source[2];
                if constexpr (kBytes == 4) out[3] = 0;
            }
        }
    }
    for (std::uint32_t x = width * scale; x < paddedWidth; ++x, out += kBytes) std::memcpy(out, out - kBytes, kBytes);
}

template <unsigned kBytes>
void Scale(const std::uint8_t *source, PictureSize size, unsigned scale, PictureSize padded, std::uint8_t *target,
           std::ptrdiff_t stride) {
    const std::size_t rowBytes = std::size_t{padded.width} * kBytes;
    std::uint8_t *row = target;
    for (std::uint32_t y = 0; y < size.height; ++y) {
        ScaleRow<kBytes>(source + std::size_t{y} * size.width * 3, size.width, scale, padded.width, row);
        for (unsigned repeat = 1; repeat < scale; ++repeat) std::memcpy(row + repeat * stride, row, rowBytes);
        row += scale * stride;
    }
    for (std::uint32_t y = size.height * scale; y < padded.height; ++y, row += stride) {
        std::memcpy(row, row - stride, rowBytes);
    }
}

}  // namespace

void ScaleToBgr24(const std::uint8_t *source, PictureSize size, unsigned scale, PictureSize padded,
                  std::uint8_t *target, std::ptrdiff_t stride) {
    Scale<3>(source, size, scale, padded, target, stride);
}

void ScaleToBgr0(const std::uint8_t *source, PictureSize size, unsigned scale, PictureSize padded, std::uint8_t *target,
                 std::ptrdiff_t stride) {
    Scale<4>(source, size, scale, padded, target, stride);
}

}  // namespace dovu::host
