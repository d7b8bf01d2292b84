// SPDX-License-Identifier: BSD-2-Clause
// Uncompressed frames of colour (16, 24 and 32 bits a pixel) brought into
// the BGR24 picture, top row first, by the player itself: the platform shows
// such frames as they are, and no codec module takes them.  Rows come
// bottom-up or top-down, padded to the stride the container gives (or
// unpadded, for a frame of exactly a picture's pixel bytes when the
// container allows it).
#pragma once

#include <cstdint>
#include <vector>

#include "media/movie.h"

namespace dovu::host {

class PictureUnpacker {
public:
    // `format.direct` is not None; its size is one the player takes.
    explicit PictureUnpacker(const VideoStreamFormat &format);

    // Unpacks a frame that holds a whole picture (HoldsFrame) into
    // `picture`, width * 3 bytes a row.
    void Unpack(const std::uint8_t *frame, std::uint32_t size, std::uint8_t *picture) const;

private:
    void UnpackRow(const std::uint8_t *from, std::uint8_t *to) const;

    DirectPixels pixels_;
    std::uint32_t width_;
    std::uint32_t height_;
    UncompressedRows rows_;
    // 16 bits: the colour of every value of a pixel's two bytes (first byte
    // in bits 0-7), blue, green and red in the low three bytes.
    std::vector<std::uint32_t> colours16_;
};

}  // namespace dovu::host
