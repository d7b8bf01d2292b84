// Pixel stores of the RLE8 decoder: one span of a run inside one row.
//
// A palette entry's four bytes are loaded as one word and stored whole, the
// fourth (the unused byte) landing on the first byte of the next pixel,
// which the same span writes right after.  A span's last pixel is stored as
// three bytes: past it lies either the row below, already written, or a
// pixel that a delta or the frame's end must leave as it was.
#pragma once

#include <bit>
#include <cstddef>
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

// `count` (at least 1) pixels of one entry.  From three pixels on, the span
// is covered by 64-bit words of the repeating 3-byte pattern: whole words
// from its start, and one word ending exactly at its end.  The span's
// length in bytes is a multiple of 3, so that last word always begins one
// byte into a pixel: it is the third word of the 24-byte (8-pixel) cycle.
inline void Rle8FillSpan(std::uint8_t *out, std::uint32_t count, std::uint32_t word) {
    static_assert(std::endian::native == std::endian::little, "the fill words are laid out little-endian");
    if (count < 3) {
        if (count == 2) {
            Rle8StoreWord(out, word);
            out += 3;
        }
        Rle8StoreLastPixel(out, word);
        return;
    }
    const std::uint64_t colour = word & 0xFFFFFFu;
    const std::uint64_t first = colour * 0x0001000001000001u;                   // bytes 0-7 of the cycle
    const std::uint64_t second = colour >> 16 | colour * 0x0100000100000100u;  // bytes 8-15
    const std::uint64_t third = colour >> 8 | colour * 0x0000010000010000u;    // bytes 16-23
    const std::size_t bytes = std::size_t{count} * 3;
    std::uint8_t *const end = out + bytes;
    std::size_t left = bytes;
    for (; left > 24; left -= 24) {
        std::memcpy(out, &first, 8);
        std::memcpy(out + 8, &second, 8);
        std::memcpy(out + 16, &third, 8);
        out += 24;
    }
    // 3 to 24 bytes left: the whole words that fit in them, then the last.
    if (left > 8) std::memcpy(out, &first, 8);
    if (left > 16) std::memcpy(out + 8, &second, 8);
    std::memcpy(end - 8, &third, 8);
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
