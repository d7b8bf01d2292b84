// The two block painters.  A block is 4x4 pixels at (x, y); pixels at
// columns at or past the picture's width or rows at or past its height are
// dropped, the block's other pixels are written.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cvid/cinepak_instance.h"

namespace dovu {

// The caller's output picture: width * height pixels of 3 bytes, top row first.
struct CinepakPicture {
    std::uint8_t *pixels;
    std::uint32_t width;
    std::uint32_t height;
};

// A V4 block: entry a in the top-left quarter, b top-right, c bottom-left,
// d bottom-right, each entry's 2x2 samples one pixel each.
void CinepakPaintV4(const CinepakPicture &picture, std::uint64_t x, std::uint64_t y, const std::uint8_t index[4],
                    const CodebookStore &store);

// A V1 block: each of entry e's four samples fills one 2x2 quarter.
void CinepakPaintV1(const CinepakPicture &picture, std::uint64_t x, std::uint64_t y, std::uint8_t e,
                    const CodebookStore &store);

}  // namespace dovu
