// The two block painters.  A block is 4x4 pixels at (x, y); pixels at
// columns at or past the picture's width or rows at or past its height are
// dropped, the block's other pixels are written.  The whole-block case is
// inline, straight-line copies; blocks cut by an edge go the slow way.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "cvid/cinepak_codebook_store.h"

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
void CinepakPaintV4Clipped(CinepakPicture picture, std::uint64_t x, std::uint64_t y,
                           const std::uint8_t index[4], const CinepakV4Codebook &store);
void CinepakPaintV1Clipped(CinepakPicture picture, std::uint64_t x, std::uint64_t y, std::uint8_t e,
                           const CinepakV1Codebook &store);

namespace cinepak_detail {

static_assert(std::endian::native == std::endian::little, "the painters compose rows in little-endian words");

inline std::uint64_t Load8(const std::uint8_t *bytes) {
    std::uint64_t word;
    std::memcpy(&word, bytes, 8);
    return word;
}

// One 12-byte output row from two 6-byte entry rows side by side, as an
// 8-byte and a 4-byte store.  Each row is loaded as 8 bytes; the two past
// its end are masked or shifted out.
inline void PutRowPair(std::uint8_t *out, const std::uint8_t *left, const std::uint8_t *right) {
    const std::uint64_t l = Load8(left);
    const std::uint64_t r = Load8(right);
    const std::uint64_t first = (l & 0xFFFF'FFFF'FFFFu) | (r << 48);
    const auto last = static_cast<std::uint32_t>(r >> 16);
    std::memcpy(out, &first, 8);
    std::memcpy(out + 8, &last, 4);
}

}  // namespace cinepak_detail

// A V4 block: entry a in the top-left quarter, b top-right, c bottom-left,
// d bottom-right.
inline void CinepakPaintV4(const CinepakPicture &picture, std::uint64_t x, std::uint64_t y,
                           const std::uint8_t index[4], const CinepakV4Codebook &store) {
    const std::uint8_t a = index[0], b = index[1], c = index[2], d = index[3];
    if (!picture.HoldsBlockAt(x, y)) {
        CinepakPaintV4Clipped(picture, x, y, index, store);
        return;
    }
    using cinepak_detail::PutRowPair;
    const std::size_t stride = picture.Stride();
    std::uint8_t *out = picture.At(x, y);
    PutRowPair(out, store.Row(a, 0), store.Row(b, 0));
    PutRowPair(out + stride, store.Row(a, 1), store.Row(b, 1));
    PutRowPair(out + 2 * stride, store.Row(c, 0), store.Row(d, 0));
    PutRowPair(out + 3 * stride, store.Row(c, 1), store.Row(d, 1));
}

// A V1 block: each of entry e's four samples fills one 2x2 quarter; the
// store holds the two distinct rows ready.
inline void CinepakPaintV1(const CinepakPicture &picture, std::uint64_t x, std::uint64_t y, std::uint8_t e,
                           const CinepakV1Codebook &store) {
    if (!picture.HoldsBlockAt(x, y)) {
        CinepakPaintV1Clipped(picture, x, y, e, store);
        return;
    }
    const std::size_t stride = picture.Stride();
    std::uint8_t *out = picture.At(x, y);
    const std::uint8_t *top = store.Row(e, 0);
    const std::uint8_t *bottom = store.Row(e, 1);
    std::memcpy(out, top, CinepakV1Codebook::kRowBytes);
    std::memcpy(out + stride, top, CinepakV1Codebook::kRowBytes);
    std::memcpy(out + 2 * stride, bottom, CinepakV1Codebook::kRowBytes);
    std::memcpy(out + 3 * stride, bottom, CinepakV1Codebook::kRowBytes);
}

}  // namespace dovu
