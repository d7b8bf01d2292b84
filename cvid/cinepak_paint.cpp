// SPDX-License-Identifier: BSD-2-Clause
#include "cvid/cinepak_paint.h"

namespace dovu {
namespace {

// The 16 source pixels of a block, row by row, as pointers into a store.
using BlockSources = const std::uint8_t *[4][4];

// Both loops stop at the first row or column outside the picture, so a block wholly outside paints
// nothing. With width 10 and x = 8, columns 0 and 1 are written and 2 and 3 dropped.
void PaintClipped(const CinepakPicture &picture, std::uint64_t x, std::uint64_t y, const BlockSources &sources) {
    for (std::uint64_t row = 0; row < 4 && y + row < picture.height; ++row) {
        for (std::uint64_t column = 0; column < 4 && x + column < picture.width; ++column) {
            // At needs a position inside the picture, which both loop conditions have established
            // by here. Exactly 3 bytes go out, so the picture's last pixel spills nothing.
            std::memcpy(picture.At(x + column, y + row), sources[row][column], 3);
        }
    }
}

}  // namespace

void CinepakPaintV4Clipped(CinepakPicture picture, std::uint64_t x, std::uint64_t y, const std::uint8_t index[4],
                           const CinepakV4Codebook &store) {
    const std::uint8_t a = index[0], b = index[1], c = index[2], d = index[3];
    // Each entry fills one quarter, its samples 0 and 1 above 2 and 3: row 1, column 2 is b's
    // sample 2.
    const BlockSources sources = {
        {store.Sample(a, 0), store.Sample(a, 1), store.Sample(b, 0), store.Sample(b, 1)},
        {store.Sample(a, 2), store.Sample(a, 3), store.Sample(b, 2), store.Sample(b, 3)},
        {store.Sample(c, 0), store.Sample(c, 1), store.Sample(d, 0), store.Sample(d, 1)},
        {store.Sample(c, 2), store.Sample(c, 3), store.Sample(d, 2), store.Sample(d, 3)},
    };
    PaintClipped(picture, x, y, sources);
}

void CinepakPaintV1Clipped(CinepakPicture picture, std::uint64_t x, std::uint64_t y, std::uint8_t e,
                           const CinepakV1Codebook &store) {
    const std::uint8_t *s0 = store.Sample(e, 0), *s1 = store.Sample(e, 1);
    const std::uint8_t *s2 = store.Sample(e, 2), *s3 = store.Sample(e, 3);
    // Sample points at the first of a sample's two stored copies, so repeating the pointer doubles
    // it across and down.
    const BlockSources sources = {
        {s0, s0, s1, s1},
        {s0, s0, s1, s1},
        {s2, s2, s3, s3},
        {s2, s2, s3, s3},
    };
    PaintClipped(picture, x, y, sources);
}

}  // namespace dovu
