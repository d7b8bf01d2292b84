// The two block painters.  A block is 4x4 pixels at (x, y); pixels at
// columns at or past the picture's width or rows at or past its height are
// dropped, the block's other pixels are written.  The whole-block case is
// inline, straight-line copies; blocks cut by an edge go the slow way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// One 12-byte output row from two entry rows side by side (6 bytes each,
// the top 2 bytes of their words 0), as an 8-byte and a 4-byte store.
inline void PutRowPair(std::uint8_t *out, std::uint64_t left, std::uint64_t right) {
    const std::uint64_t first = left | right << 48;
    const auto last = static_cast<std::uint32_t>(right >> 16);
    std::memcpy(out, &first, 8);
    std::memcpy(out + 8, &last, 4);
}

#if defined(__SSE2__)
// The same row as one 16-byte store, whose last 4 bytes (0) spill onto the
// next block's first pixel.
inline void PutRowPairSpilling(std::uint8_t *out, const std::uint64_t &left, const std::uint64_t &right) {
    const __m128i l = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(&left));
    const __m128i r = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(&right));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_or_si128(l, _mm_slli_si128(r, 6)));
}
#endif

}  // namespace cinepak_detail

// A whole V4 block at `out` (its top-left pixel): entry index[0] in the
// top-left quarter, [1] top-right, [2] bottom-left, [3] bottom-right.
inline void CinepakPutV4(std::uint8_t *out, std::size_t stride, const std::uint8_t index[4],
                         const CinepakV4Codebook &store) {
    using cinepak_detail::PutRowPair;
    PutRowPair(out, store.Row(index[0], 0), store.Row(index[1], 0));
    PutRowPair(out + stride, store.Row(index[0], 1), store.Row(index[1], 1));
    PutRowPair(out + 2 * stride, store.Row(index[2], 0), store.Row(index[3], 0));
    PutRowPair(out + 3 * stride, store.Row(index[2], 1), store.Row(index[3], 1));
}

// A whole V4 block followed by another whole block of the same run, which
// is painted right after and overwrites what each row spills.
inline void CinepakPutV4Spilling(std::uint8_t *out, std::size_t stride, const std::uint8_t index[4],
                                 const CinepakV4Codebook &store) {
#if defined(__SSE2__)
    using cinepak_detail::PutRowPairSpilling;
    PutRowPairSpilling(out, store.rows[index[0]][0], store.rows[index[1]][0]);
    PutRowPairSpilling(out + stride, store.rows[index[0]][1], store.rows[index[1]][1]);
    PutRowPairSpilling(out + 2 * stride, store.rows[index[2]][0], store.rows[index[3]][0]);
    PutRowPairSpilling(out + 3 * stride, store.rows[index[2]][1], store.rows[index[3]][1]);
#else
    CinepakPutV4(out, stride, index, store);
#endif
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
inline void CinepakPaintV4(const CinepakPicture &picture, std::uint64_t x, std::uint64_t y,
                           const std::uint8_t index[4], const CinepakV4Codebook &store) {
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
