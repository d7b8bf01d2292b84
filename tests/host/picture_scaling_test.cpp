// SPDX-License-Identifier: BSD-2-Clause
// The pictures given to --to's encoders: every width (so every count of
// pixels left over from the four at a time), scales and padding, against
// the plain rule (pixel x, y of the enlarged picture is source pixel
// x / scale, y / scale, the padding repeating the last column and row).
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "output/picture_scaling.h"

namespace dovu::host {
namespace {

// Checks ScaleToBgr24 and ScaleToBgr0 against a slow reference that works out each output pixel on
// its own. Expected builds that reference as tightly packed rows, with 3 or 4 bytes a pixel. The
// test runs both scalers on the same source into buffers with wider rows, then compares row by
// row, since the two sides have different strides. Both sizes of the source must be at least 1,
// because the clamp subtracts 1 from unsigned numbers.
std::vector<std::uint8_t> Expected(const std::vector<std::uint8_t> &source, PictureSize size, unsigned scale,
                                   PictureSize padded, unsigned bytes) {
    std::vector<std::uint8_t> out(std::size_t{padded.width} * padded.height * bytes);
    for (std::uint32_t y = 0; y < padded.height; ++y) {
        for (std::uint32_t x = 0; x < padded.width; ++x) {
            // The clamp makes the padding. With width 2, scale 3 and padded width 7, x = 5 gives 5
            // / 3 = 1, and x = 6 gives 2, which is held at column 1.
            const std::uint32_t sx = std::min(x / scale, size.width - 1);
            const std::uint32_t sy = std::min(y / scale, size.height - 1);
            for (unsigned c = 0; c < bytes; ++c) {
                // The source has 3 bytes a pixel whatever the output has, so the fourth byte of
                // bgr0 has no source and must be 0.
                out[(std::size_t{y} * padded.width + x) * bytes + c] =
                    c < 3 ? source[(std::size_t{sy} * size.width + sx) * 3 + c] : 0;
            }
        }
    }
    return out;
}

TEST(PictureScaling, EveryWidthScaleAndPadding) {
    for (std::uint32_t width = 1; width <= 13; ++width) {
        for (std::uint32_t height : {1u, 2u, 3u}) {
            for (unsigned scale = 1; scale <= 3; ++scale) {
                for (std::uint32_t pad : {0u, 1u}) {
                    SCOPED_TRACE(testing::Message() << width << "x" << height << " scale " << scale << " pad " << pad);
                    const PictureSize size{width, height};
                    // A pad of 1 adds one column and one row after scaling, so it is one output
                    // pixel wide at any scale.
                    const PictureSize padded{width * scale + pad, height * scale + pad};
                    std::vector<std::uint8_t> source(std::size_t{width} * height * 3);
                    for (std::size_t i = 0; i < source.size(); ++i) source[i] = static_cast<std::uint8_t>(i * 37 + 11);
                    // Rows with room past the picture, which must stay as they were.
                    const std::size_t stride3 = std::size_t{padded.width} * 3 + 5;
                    const std::size_t stride4 = std::size_t{padded.width} * 4 + 8;
                    // The fill marks bytes the scaler has not written; the spare 5 or 8 bytes of
                    // each row should still hold it afterwards.
                    std::vector<std::uint8_t> bgr24(stride3 * padded.height, 0xEE);
                    std::vector<std::uint8_t> bgr0(stride4 * padded.height, 0xEE);
                    ScaleToBgr24(source.data(), size, scale, padded, bgr24.data(),
                                 static_cast<std::ptrdiff_t>(stride3));
                    ScaleToBgr0(source.data(), size, scale, padded, bgr0.data(), static_cast<std::ptrdiff_t>(stride4));
                    const std::vector<std::uint8_t> want24 = Expected(source, size, scale, padded, 3);
                    const std::vector<std::uint8_t> want0 = Expected(source, size, scale, padded, 4);
                    for (std::uint32_t y = 0; y < padded.height; ++y) {
                        const std::size_t row3 = std::size_t{padded.width} * 3;
                        const std::size_t row4 = std::size_t{padded.width} * 4;
                        EXPECT_EQ(std::vector<std::uint8_t>(bgr24.begin() + y * stride3,
                                                            bgr24.begin() + y * stride3 + row3),
                                  std::vector<std::uint8_t>(want24.begin() + y * row3, want24.begin() + (y + 1) * row3))
                            << "BGR24 row " << y;
                        EXPECT_EQ(std::vector<std::uint8_t>(bgr0.begin() + y * stride4,
                                                            bgr0.begin() + y * stride4 + row4),
                                  std::vector<std::uint8_t>(want0.begin() + y * row4, want0.begin() + (y + 1) * row4))
                            << "bgr0 row " << y;
                        // The first byte after the row catches a scaler that writes whole groups
                        // of pixels and overruns the row's end.
                        EXPECT_EQ(bgr24[y * stride3 + row3], 0xEE) << "past BGR24 row " << y;
                        EXPECT_EQ(bgr0[y * stride4 + row4], 0xEE) << "past bgr0 row " << y;
                    }
                }
            }
        }
    }
}

}  // namespace
}  // namespace dovu::host
