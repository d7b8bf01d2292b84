// Pixel stores of the RLE8 decoder: one span of a run inside one row.
//
// A palette entry's four bytes are loaded as one word and stored whole, the
// fourth (the unused byte) landing on the first byte of the next pixel,
// which the same span writes right after.  A span's last pixel is stored as
// three bytes: past it lies either the row below, already written, or a
// pixel that a delta or the frame's end must leave as it was.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "dovu/codec.h"

namespace dovu {

inline std::uint32_t Rle8EntryWord(const PaletteEntry &entry) {
    std::uint32_t word;
    std::memcpy(&word, &entry, 4);
    return word;
}

inline void Rle8StoreWord(std::uint8_t *out, std::uint32_t word) { std::memcpy(out, &word, 4); }

inline void Rle8StoreLastPixel(std::uint8_t *out, std::uint32_t word) { std::memcpy(out, &word, 3); }

// `count` (at least 1) pixels of one entry.  Eight pixels are 24 bytes, three
// 64-bit words made once per span.
inline void Rle8FillSpan(std::uint8_t *out, std::uint32_t count, std::uint32_t word) {
    static_assert(std::endian::native == std::endian::little, "the fill words are laid out little-endian");
    if (count >= 8) {
        const std::uint64_t colour = word & 0xFFFFFFu;
        const std::uint64_t first = colour | colour << 24 | colour << 48;
        const std::uint64_t second = colour >> 16 | colour << 8 | colour << 32 | colour << 56;
        const std::uint64_t third = colour >> 8 | colour << 16 | colour << 40;
        do {
            std::memcpy(out, &first, 8);
            std::memcpy(out + 8, &second, 8);
            std::memcpy(out + 16, &third, 8);
            out += 24;
            count -= 8;
        } while (count >= 8);
        if (count == 0) return;
    }
    for (; count > 1; --count) {
        Rle8StoreWord(out, word);
        out += 3;
    }
    Rle8StoreLastPixel(out, word);
}

// `count` (at least 1) pixels, one for each index byte.
inline void Rle8ExpandSpan(std::uint8_t *out, const std::uint8_t *indices, std::uint32_t count,
                           const PaletteEntry *palette) {
    for (; count >= 5; count -= 4) {
        const std::uint32_t p0 = Rle8EntryWord(palette[indices[0]]);
        const std::uint32_t p1 = Rle8EntryWord(palette[indices[1]]);
        const std::uint32_t p2 = Rle8EntryWord(palette[indices[2]]);
        const std::uint32_t p3 = Rle8EntryWord(palette[indices[3]]);
        Rle8StoreWord(out, p0);
        Rle8StoreWord(out + 3, p1);
        Rle8StoreWord(out + 6, p2);
        Rle8StoreWord(out + 9, p3);
        indices += 4;
        out += 12;
    }
    for (; count > 1; --count) {
        Rle8StoreWord(out, Rle8EntryWord(palette[*indices++]));
        out += 3;
    }
    Rle8StoreLastPixel(out, Rle8EntryWord(palette[*indices]));
}

}  // namespace dovu
