// SPDX-License-Identifier: BSD-2-Clause
// The two block painters.  A block is 4x4 pixels at (x, y); pixels at
// columns at or past the picture's width or rows at or past its height are
// dropped, the block's other pixels are written.  The whole-block case is
// inline, straight-line copies; blocks cut by an edge go the slow way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "cvid/cinepak_codebook_store.h"
#include "cvid/cinepak_pixels_sse2.h"
#include "frame/simd.h"

namespace dovu {

// The caller's output picture: width * height pixels of 3 bytes, top row first.
struct CinepakPicture {
    std::uint8_t *pixels;
    std::uint32_t width;
    std::uint32_t height;

    bool HoldsBlockAt(std::uint64_t x, std::uint64_t y) const { return x + 4 <= width && y + 4 <= height; }
    // Only for positions inside the picture, where the offset fits its size.
    std::uint8_t *At(std::uint64_t x, std::uint64_t y) const {
        return pixels + static_cast<std::size_t>(3 * (y * width + x));
    }
    std::size_t Stride() const { return std::size_t{width} * 3; }
};

// Blocks cut by the picture's right or bottom edge: the pixels inside it.
// The picture comes by value so that a caller's copy need not be read back
// from memory after every store of a painter.
void CinepakPaintV4Clipped(CinepakPicture picture, std::uint64_t x, std::uint64_t y, const std::uint8_t index[4],
                           const CinepakV4Codebook &store);
void CinepakPaintV1Clipped(CinepakPicture picture, std::uint64_t x, std::uint64_t y, std::uint8_t e,
                           const CinepakV1Codebook &store);

// A whole V4 block at `out` (its top-left pixel): entry index[0] in the
// top-left quarter, [1] top-right, [2] bottom-left, [3] bottom-right.
// Writes exactly the block, with the one painter of both sets.
inline void CinepakPutV4(std::uint8_t *out, std::size_t stride, const std::uint8_t index[4],
                         const CinepakV4Codebook &store) {
    CinepakPutV4Block(out, stride, store.rows[index[0]], store.rows[index[1]], store.rows[index[2]],
                      store.rows[index[3]]);
}

// A whole V4 block followed by another whole block of the same run, which
// is painted right after and overwrites what each row may spill.
inline void CinepakPutV4Spilling(std::uint8_t *out, std::size_t stride, const std::uint8_t index[4],
                                 const CinepakV4Codebook &store) {
    simd::CinepakPutV4BlockSpilling(out, stride, store.rows[index[0]], store.rows[index[1]], store.rows[index[2]],
                                    store.rows[index[3]]);
}

namespace cinepak_detail {

// A V1 block's four rows, each the first `rowCopy` bytes of its slot.
template <std::size_t rowCopy>
inline void CopyV1Rows(std::uint8_t *out, std::size_t stride, std::uint8_t e, const CinepakV1Codebook &store) {
    const std::uint8_t *top = store.Row(e, 0);
    const std::uint8_t *bottom = store.Row(e, 1);
    std::memcpy(out, top, rowCopy);
    std::memcpy(out + stride, top, rowCopy);
    std::memcpy(out + 2 * stride, bottom, rowCopy);
    std::memcpy(out + 3 * stride, bottom, rowCopy);
}

}  // namespace cinepak_detail

// A whole V1 block at `out`: each of entry e's four samples fills one 2x2
// quarter; the store holds the two distinct rows ready.
inline void CinepakPutV1(std::uint8_t *out, std::size_t stride, std::uint8_t e, const CinepakV1Codebook &store) {
    cinepak_detail::CopyV1Rows<CinepakV1Codebook::kRowBytes>(out, stride, e, store);
}

// A whole V1 block whose rows are copied 16 bytes at a time: each row's
// last 4 bytes (its slot's padding) land on the first pixel of the same row
// of the block to the right, which the caller paints next.
inline void CinepakPutV1Spilling(std::uint8_t *out, std::size_t stride, std::uint8_t e,
                                 const CinepakV1Codebook &store) {
    cinepak_detail::CopyV1Rows<CinepakV1Codebook::kSlotBytes>(out, stride, e, store);
}

// The block at (x, y), whole or cut by an edge.
inline void CinepakPaintV4(const CinepakPicture &picture, std::uint64_t x, std::uint64_t y, const std::uint8_t index[4],
                           const CinepakV4Codebook &store) {
    if (picture.HoldsBlockAt(x, y)) {
        CinepakPutV4(picture.At(x, y), picture.Stride(), index, store);
    } else {
        CinepakPaintV4Clipped(picture, x, y, index, store);
    }
}

inline void CinepakPaintV1(const CinepakPicture &picture, std::uint64_t x, std::uint64_t y, std::uint8_t e,
                           const CinepakV1Codebook &store) {
    if (picture.HoldsBlockAt(x, y)) {
        CinepakPutV1(picture.At(x, y), picture.Stride(), e, store);
    } else {
        CinepakPaintV1Clipped(picture, x, y, e, store);
    }
}

}  // namespace dovu
