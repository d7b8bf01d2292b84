// The two block painters.  A block is 4x4 pixels at (x, y); pixels at
// columns at or past the picture's width or rows at or past its height are
// dropped, the block's other pixels are written.  The whole-block case is
// inline, straight-line copies; blocks cut by an edge go the slow way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "cvid/cinepak_instance.h"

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

// The 16 source pixels of a block, row by row, as pointers into a store.
using CinepakBlockSources = const std::uint8_t *[4][4];

// Writes the pixels of the block at (x, y) that lie inside the picture.
void CinepakPaintClipped(const CinepakPicture &picture, std::uint64_t x, std::uint64_t y,
                         const CinepakBlockSources &sources);

// A V4 block: entry a in the top-left quarter, b top-right, c bottom-left,
// d bottom-right, each entry's 2x2 samples one pixel each.  Two samples side
// by side are 6 contiguous bytes of their entry.
inline void CinepakPaintV4(const CinepakPicture &picture, std::uint64_t x, std::uint64_t y,
                           const std::uint8_t index[4], const CodebookStore &store) {
    const CodebookStore::Entry &a = store.entries[index[0]];
    const CodebookStore::Entry &b = store.entries[index[1]];
    const CodebookStore::Entry &c = store.entries[index[2]];
    const CodebookStore::Entry &d = store.entries[index[3]];
    if (!picture.HoldsBlockAt(x, y)) {
        const CinepakBlockSources sources = {
            {&a[0], &a[3], &b[0], &b[3]},
            {&a[6], &a[9], &b[6], &b[9]},
            {&c[0], &c[3], &d[0], &d[3]},
            {&c[6], &c[9], &d[6], &d[9]},
        };
        CinepakPaintClipped(picture, x, y, sources);
        return;
    }
    const std::size_t stride = picture.Stride();
    std::uint8_t *out = picture.At(x, y);
    std::memcpy(out, &a[0], 6);
    std::memcpy(out + 6, &b[0], 6);
    out += stride;
    std::memcpy(out, &a[6], 6);
    std::memcpy(out + 6, &b[6], 6);
    out += stride;
    std::memcpy(out, &c[0], 6);
    std::memcpy(out + 6, &d[0], 6);
    out += stride;
    std::memcpy(out, &c[6], 6);
    std::memcpy(out + 6, &d[6], 6);
}

// A V1 block: each of entry e's four samples fills one 2x2 quarter.
inline void CinepakPaintV1(const CinepakPicture &picture, std::uint64_t x, std::uint64_t y, std::uint8_t e,
                           const CodebookStore &store) {
    const CodebookStore::Entry &entry = store.entries[e];
    if (!picture.HoldsBlockAt(x, y)) {
        const CinepakBlockSources sources = {
            {&entry[0], &entry[0], &entry[3], &entry[3]},
            {&entry[0], &entry[0], &entry[3], &entry[3]},
            {&entry[6], &entry[6], &entry[9], &entry[9]},
            {&entry[6], &entry[6], &entry[9], &entry[9]},
        };
        CinepakPaintClipped(picture, x, y, sources);
        return;
    }
    const std::size_t stride = picture.Stride();
    std::uint8_t *out = picture.At(x, y);
    std::uint8_t row[12];
    std::memcpy(row, &entry[0], 3);
    std::memcpy(row + 3, &entry[0], 3);
    std::memcpy(row + 6, &entry[3], 3);
    std::memcpy(row + 9, &entry[3], 3);
    std::memcpy(out, row, 12);
    std::memcpy(out + stride, row, 12);
    std::memcpy(row, &entry[6], 3);
    std::memcpy(row + 3, &entry[6], 3);
    std::memcpy(row + 6, &entry[9], 3);
    std::memcpy(row + 9, &entry[9], 3);
    std::memcpy(out + 2 * stride, row, 12);
    std::memcpy(out + 3 * stride, row, 12);
}

}  // namespace dovu
