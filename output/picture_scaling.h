// SPDX-License-Identifier: BSD-2-Clause
// Pictures for the encoders: a BGR24 picture (3 bytes a pixel, rows top
// first, exactly width * 3 bytes) enlarged by whole pixels (each pixel as
// a square of `scale` x `scale`, nearest neighbour) into an encoder's rows,
// as BGR24 or as bgr0 (blue, green, red and a fourth byte of 0), and padded
// past the enlarged size by repeating its last column and row.
#pragma once

#include <cstddef>
#include <cstdint>

namespace dovu::host {

struct PictureSize {
    std::uint32_t width;
    std::uint32_t height;
};

// `source` is `size` pixels; `target` has rows of `stride` bytes, `padded`
// pixels (at least `size` * `scale` each way).
void ScaleToBgr24(const std::uint8_t *source, PictureSize size, unsigned scale, PictureSize padded,
                  std::uint8_t *target, std::ptrdiff_t stride);
void ScaleToBgr0(const std::uint8_t *source, PictureSize size, unsigned scale, PictureSize padded, std::uint8_t *target,
                 std::ptrdiff_t stride);

}  // namespace dovu::host
