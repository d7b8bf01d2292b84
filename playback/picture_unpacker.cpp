// SPDX-License-Identifier: BSD-2-Clause
#include "playback/picture_unpacker.h"

#include <algorithm>
#include <cstring>

#include "frame/pixels.h"

namespace dovu::host {

namespace {

// 5 and 6-bit channels to 8 bits, their top bits repeated in the low ones
// (as the Video 1 decoder widens its colours): 0 stays 0, the largest value
// becomes 255.
constexpr std::uint32_t Widen5(std::uint32_t value) { return value << 3 | value >> 2; }
// The middle value 32 becomes 128 | 2 = 130.
constexpr std::uint32_t Widen6(std::uint32_t value) { return value << 2 | value >> 4; }

// Blue, green, red of a 16-bit pixel word.
std::uint32_t Colour16(DirectPixels pixels, std::uint32_t word) {
    if (pixels == DirectPixels::Rgb565Little) {
        // Red is in the top five bits and green has six: 0xF800 gives red 31, widened to 255, and
        // the result 0xFF0000.
        return Widen5(word & 0x1F) | Widen6(word >> 5 & 0x3F) << 8 | Widen5(word >> 11 & 0x1F) << 16;
    }
    // 5-5-5: bit 15 is unused.
    return Widen5(word & 0x1F) | Widen5(word >> 5 & 0x1F) << 8 | Widen5(word >> 10 & 0x1F) << 16;
}

}  // namespace

// For 16-bit formats, works out the colour of every possible byte pair once, so that UnpackRow
// needs one lookup per pixel. Other formats leave the table empty.
PictureUnpacker::PictureUnpacker(const VideoStreamFormat &format)
    : pixels_(format.direct),
      width_(static_cast<std::uint32_t>(format.width)),
      height_(static_cast<std::uint32_t>(format.height)),
      rows_(format.rows) {
    if (DirectPixelBytes(pixels_) != 2) return;
    colours16_.resize(65536);
    for (std::uint32_t bytes = 0; bytes < 65536; ++bytes) {
        // The value of the two bytes in the order the format stores them.
        const std::uint32_t word = pixels_ == DirectPixels::Rgb555Big ? (bytes & 0xFF) << 8 | bytes >> 8 : bytes;
        // The index is the byte pair read low byte first, whatever the format. Big-endian 5-5-5
        // red is stored as 7C 00: index 0x007C, word 0x7C00, colour 0xFF0000.
        colours16_[bytes] = Colour16(pixels_, word);
    }
}

// Writes three bytes per pixel, in the order blue, green, red. The two rows must not overlap.
void PictureUnpacker::UnpackRow(const std::uint8_t *from, std::uint8_t *to) const {
    const std::uint32_t width = width_;
    switch (pixels_) {
        case DirectPixels::Rgb555Little:
        case DirectPixels::Rgb565Little:
        case DirectPixels::Rgb555Big:
            for (std::uint32_t x = 0; x < width; ++x) {
                StorePixel(to + 3 * x, colours16_[from[2 * x] | std::uint32_t{from[2 * x + 1]} << 8]);
            }
            return;
        case DirectPixels::Bgr24: std::memcpy(to, from, std::size_t{width} * 3); return;
        case DirectPixels::Rgb24:
            for (std::uint32_t x = 0; x < width; ++x) {
                to[3 * x] = from[3 * x + 2];
                to[3 * x + 1] = from[3 * x + 1];
                to[3 * x + 2] = from[3 * x];
            }
            return;
        case DirectPixels::Bgrx32:
            for (std::uint32_t x = 0; x < width; ++x) {
                to[3 * x] = from[4 * x];
                to[3 * x + 1] = from[4 * x + 1];
                to[3 * x + 2] = from[4 * x + 2];
            }
            return;
        // The unused byte comes first, so blue is at offset 3 and red at 1.
        case DirectPixels::Xrgb32:
            for (std::uint32_t x = 0; x < width; ++x) {
                to[3 * x] = from[4 * x + 3];
                to[3 * x + 1] = from[4 * x + 2];
                to[3 * x + 2] = from[4 * x + 1];
            }
            return;
        case DirectPixels::None: return;
    }
}

// The frame must hold every row at the stride chosen here, and the picture needs width * height *
// 3 bytes. The size serves only to choose the stride.
void PictureUnpacker::Unpack(const std::uint8_t *frame, std::uint32_t size, std::uint8_t *picture) const {
    const std::size_t row = std::size_t{width_} * DirectPixelBytes(pixels_);
    const std::size_t height = height_;
    std::size_t stride = std::max<std::size_t>(rows_.stride, row);
    // Some frames come without row padding, recognised by their exact size: with rows of 9 bytes,
    // stride 12 and height 2, 18 bytes means stride 9.
    if (rows_.unpaddedWhenExact && size == row * height) stride = row;
    for (std::size_t k = 0; k < height; ++k) {
        // The picture's first row is the top one.
        const std::size_t target = rows_.topDown ? k : height - 1 - k;
        // Output rows are packed without padding. In a bottom-up frame of height 3, the first
        // stored row goes to row 2.
        UnpackRow(frame + k * stride, picture + target * width_ * 3);
    }
}

}  // namespace dovu::host
