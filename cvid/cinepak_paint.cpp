#include "cvid/cinepak_paint.h"

#include <cstring>

namespace dovu {
namespace {

// The 16 source pixels of a block, row by row, as pointers into a store.
using BlockSources = const std::uint8_t *[4][4];

bool WholeInside(const CinepakPicture &picture, std::uint64_t x, std::uint64_t y) {
    return x + 4 <= picture.width && y + 4 <= picture.height;
}

// The block cut at the picture's right and bottom edges.
void PaintClipped(const CinepakPicture &picture, std::uint64_t x, std::uint64_t y, const BlockSources &sources) {
    for (std::uint64_t row = 0; row < 4 && y + row < picture.height; ++row) {
        for (std::uint64_t column = 0; column < 4 && x + column < picture.width; ++column) {
            std::uint8_t *out = picture.pixels + 3 * ((y + row) * picture.width + x + column);
            std::memcpy(out, sources[row][column], 3);
        }
    }
}

inline std::uint8_t *BlockStart(const CinepakPicture &picture, std::uint64_t x, std::uint64_t y) {
    return picture.pixels + 3 * (y * picture.width + x);
}

// Two adjacent samples of one entry form 6 contiguous bytes in the store.
inline void CopyPair(std::uint8_t *out, const std::uint8_t *samples) { std::memcpy(out, samples, 6); }

inline void CopyDoubled(std::uint8_t *out, const std::uint8_t *left, const std::uint8_t *right) {
    std::memcpy(out, left, 3);
    std::memcpy(out + 3, left, 3);
    std::memcpy(out + 6, right, 3);
    std::memcpy(out + 9, right, 3);
}

}  // namespace

void CinepakPaintV4(const CinepakPicture &picture, std::uint64_t x, std::uint64_t y, const std::uint8_t index[4],
                    const CodebookStore &store) {
    const CodebookStore::Entry &a = store.entries[index[0]];
    const CodebookStore::Entry &b = store.entries[index[1]];
    const CodebookStore::Entry &c = store.entries[index[2]];
    const CodebookStore::Entry &d = store.entries[index[3]];
    if (WholeInside(picture, x, y)) {
        const std::size_t stride = std::size_t{picture.width} * 3;
        std::uint8_t *out = BlockStart(picture, x, y);
        CopyPair(out, &a[0]);
        CopyPair(out + 6, &b[0]);
        out += stride;
        CopyPair(out, &a[6]);
        CopyPair(out + 6, &b[6]);
        out += stride;
        CopyPair(out, &c[0]);
        CopyPair(out + 6, &d[0]);
        out += stride;
        CopyPair(out, &c[6]);
        CopyPair(out + 6, &d[6]);
        return;
    }
    const BlockSources sources = {
        {&a[0], &a[3], &b[0], &b[3]},
        {&a[6], &a[9], &b[6], &b[9]},
        {&c[0], &c[3], &d[0], &d[3]},
        {&c[6], &c[9], &d[6], &d[9]},
    };
    PaintClipped(picture, x, y, sources);
}

void CinepakPaintV1(const CinepakPicture &picture, std::uint64_t x, std::uint64_t y, std::uint8_t e,
                    const CodebookStore &store) {
    const CodebookStore::Entry &entry = store.entries[e];
    if (WholeInside(picture, x, y)) {
        const std::size_t stride = std::size_t{picture.width} * 3;
        std::uint8_t *out = BlockStart(picture, x, y);
        CopyDoubled(out, &entry[0], &entry[3]);
        std::memcpy(out + stride, out, 12);
        out += 2 * stride;
        CopyDoubled(out, &entry[6], &entry[9]);
        std::memcpy(out + stride, out, 12);
        return;
    }
    const BlockSources sources = {
        {&entry[0], &entry[0], &entry[3], &entry[3]},
        {&entry[0], &entry[0], &entry[3], &entry[3]},
        {&entry[6], &entry[6], &entry[9], &entry[9]},
        {&entry[6], &entry[6], &entry[9], &entry[9]},
    };
    PaintClipped(picture, x, y, sources);
}

}  // namespace dovu
