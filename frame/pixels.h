// SPDX-License-Identifier: BSD-2-Clause
// The pixel stores that every decoder paints with.  An output pixel is 3
// bytes, blue, green, red; in registers it is a word whose low 3 bytes are
// those, blue lowest.
//
// The edge rule: a store that writes more bytes than its pixels hold (a
// palette entry's 4 bytes for a 3-byte pixel) does so only where the same
// span writes the spilled bytes again right after, and no store reaches
// past a span's last pixel: past it lies a pixel that a skip, a delta or the
// frame's end must leave as it was, the row below (already written), or the
// end of the picture.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "dovu/codec.h"

namespace dovu {

static_assert(std::endian::native == std::endian::little, "pixels are composed in little-endian words");
static_assert(sizeof(PaletteEntry) == 4);

// Palette entry `index` in one load: blue, green, red, then the entry's
// unused fourth byte in bits 24 to 31.
inline std::uint32_t PaletteWord(const PaletteEntry *palette, std::uint8_t index) {
    std::uint32_t word;
    std::memcpy(&word, palette + index, 4);
    return word;
}

// A pixel as exactly its 3 bytes.
inline void StorePixel(std::uint8_t *out, std::uint32_t word) { std::memcpy(out, &word, 3); }

// A pixel as 4 bytes, the fourth landing on the first byte of the next
// pixel, which the caller stores next.
inline void StorePixelSpilling(std::uint8_t *out, std::uint32_t word) { std::memcpy(out, &word, 4); }

// Four pixels' 12 bytes (a row of a 4x4 block) as their first 8 and their
// last 4: two stores that end exactly at the row's end.
[[gnu::always_inline]] inline void StoreTwelveBytes(std::uint8_t *out, std::uint64_t first, std::uint32_t last) {
    std::memcpy(out, &first, 8);
    std::memcpy(out + 8, &last, 4);
}

// Bytes 0 to 7 of a run of one colour: its 3 bytes every 24 bits.  `colour`
// has bits 24 to 31 clear.
constexpr std::uint64_t RepeatedPixel(std::uint32_t colour) { return std::uint64_t{colour} * 0x0001'0000'0100'0001u; }

// `count` (at least 1) pixels of one colour, bits 24 to 31 of `word`
// ignored.  From three pixels on, the span is covered by 64-bit words of the
// repeating 3-byte pattern: whole words from its start, and one word ending
// exactly at its end.  The span's length in bytes is a multiple of 3, so
// that last word always begins one byte into a pixel: it is the third word
// of the 24-byte (8-pixel) cycle.
inline void FillPixels(std::uint8_t *out, std::uint32_t count, std::uint32_t word) {
    if (count < 3) {
        if (count == 2) {
            StorePixelSpilling(out, word);
            out += 3;
        }
        StorePixel(out, word);
        return;
    }
    const std::uint64_t colour = word & 0xFFFFFFu;
    const std::uint64_t first = RepeatedPixel(static_cast<std::uint32_t>(colour));  // bytes 0-7 of the cycle
    const std::uint64_t second = colour >> 16 | colour * 0x0100000100000100u;       // bytes 8-15
    const std::uint64_t third = colour >> 8 | colour * 0x0000010000010000u;         // bytes 16-23
    const std::size_t bytes = std::size_t{count} * 3;
    std::uint8_t *const end = out + bytes;
    std::size_t unwritten = bytes;
    for (; unwritten > 24; unwritten -= 24) {
        std::memcpy(out, &first, 8);
        std::memcpy(out + 8, &second, 8);
        std::memcpy(out + 16, &third, 8);
        out += 24;
    }
    // 3 to 24 bytes left: the whole words that fit in them, then the last.
    if (unwritten > 8) std::memcpy(out, &first, 8);
    if (unwritten > 16) std::memcpy(out + 8, &second, 8);
    std::memcpy(end - 8, &third, 8);
}

// `count` (at least 1) pixels left to right, one for each index byte, in
// the colours of the palette's entries.
inline void ExpandIndices(std::uint8_t *out, const std::uint8_t *indices, std::uint32_t count,
                          const PaletteEntry *palette) {
    for (; count >= 5; count -= 4) {
        const std::uint32_t p0 = PaletteWord(palette, indices[0]);
        const std::uint32_t p1 = PaletteWord(palette, indices[1]);
        const std::uint32_t p2 = PaletteWord(palette, indices[2]);
        const std::uint32_t p3 = PaletteWord(palette, indices[3]);
        StorePixelSpilling(out, p0);
        StorePixelSpilling(out + 3, p1);
        StorePixelSpilling(out + 6, p2);
        StorePixelSpilling(out + 9, p3);
        indices += 4;
        out += 12;
    }
    for (; count > 1; --count) {
        StorePixelSpilling(out, PaletteWord(palette, *indices++));
        out += 3;
    }
    StorePixel(out, PaletteWord(palette, *indices));
}

}  // namespace dovu
