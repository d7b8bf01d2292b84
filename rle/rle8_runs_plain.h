// RLE8's encoded runs as plain stores: `count` pixels of one colour, every
// byte stored one of the run's own.
//
// Within a run the 3-byte pixel repeats, so a byte's value depends only on
// its offset modulo 3.  The 8 bytes from a pixel's start are the colour's
// pattern word (blue, green, red, blue, green, red, blue, green), and a word
// stored from a pixel 9 bytes before the run's end ends 1 byte before it;
// the last 2 bytes (green, red) finish the run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "frame/pixels.h"

namespace dovu::plain {

// `count` (at least 1) pixels from `out` on, bits 24 to 31 of `word`
// ignored.
[[gnu::always_inline]] inline void Rle8FillRun(std::uint8_t *out, std::uint32_t count, std::uint32_t word) {
    const std::size_t bytes = std::size_t{count} * 3;
    const std::uint16_t greenRed = static_cast<std::uint16_t>(word >> 8);
    if (count <= 2) {
        // 3 or 6 bytes: each pixel's first 2 and last 2.
        const std::uint16_t blueGreen = static_cast<std::uint16_t>(word);
        std::memcpy(out, &blueGreen, 2);
        std::memcpy(out + 1, &greenRed, 2);
        std::memcpy(out + bytes - 3, &blueGreen, 2);
        std::memcpy(out + bytes - 2, &greenRed, 2);
        return;
    }
    const std::uint64_t colour = word & 0xFFFFFFu;
    const std::uint64_t first = RepeatedPixel(static_cast<std::uint32_t>(colour));  // bytes 0-7 of the cycle
    if (count <= 5) {
        // 9 to 15 bytes: the word from the start, the word ending 1 byte
        // before the end, the last 2 bytes.
        std::memcpy(out, &first, 8);
        std::memcpy(out + bytes - 9, &first, 8);
        std::memcpy(out + bytes - 2, &greenRed, 2);
        return;
    }
    // From 18 bytes on, 64-bit words of the 24-byte (8-pixel) cycle from the
    // start, and one word that ends exactly at the end.  The run's length in
    // bytes is a multiple of 3, so that word always begins one byte into a
    // pixel: it is the third word of the cycle.
    const std::uint64_t second = colour >> 16 | colour * 0x0100000100000100u;  // bytes 8-15
    const std::uint64_t third = colour >> 8 | colour * 0x0000010000010000u;    // bytes 16-23
    std::uint8_t *const end = out + bytes;
    std::size_t unwritten = bytes;
    for (; unwritten > 24; unwritten -= 24) {
        std::memcpy(out, &first, 8);
        std::memcpy(out + 8, &second, 8);
        std::memcpy(out + 16, &third, 8);
        out += 24;
    }
    if (unwritten > 8) std::memcpy(out, &first, 8);
    if (unwritten > 16) std::memcpy(out + 8, &second, 8);
    std::memcpy(end - 8, &third, 8);
}

}  // namespace dovu::plain
