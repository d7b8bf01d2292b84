// SPDX-License-Identifier: BSD-2-Clause
// RLE8's encoded runs: `count` pixels of one colour, every byte stored one
// of the run's own.  Short runs here for both sets; long runs in plain
// 64-bit words here, in SSE2 words in rle8_runs_sse2.h, which gives the
// same bytes; frame/simd.h chooses between them.
//
// Within a run the 3-byte pixel repeats, so a byte's value depends only on
// its offset modulo 3.  A run's colour comes as its pattern, the run's first
// 8 bytes (Rle8Colours): a word of them may be stored from any pixel, and
// one stored from a pixel 9 bytes before the run's end ends 1 byte before
// it, where the last 2 bytes (green, red) finish the run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "frame/simd.h"

namespace dovu {

// `count` (1 to 5) pixels from `out` on, 3 to 15 bytes, with no test of the
// count: a stream's short runs come in every length in turn, and a branch on
// it fails about as often as it holds.  The first pixel's first 2 and last 2
// bytes, the same for the last pixel, and the pattern from the start and
// from 9 bytes before the end (ending 1 byte before it, in the last pixel).
// A run of 1 or 2 pixels has no room for those two words: they go to a
// spare block on the stack instead, 6 bytes into it, where they fit for
// either length (from 6 and 3 bytes before that place to 8 past it).
[[gnu::always_inline]] inline void Rle8FillShortRun(std::uint8_t *out, std::uint32_t count, std::uint64_t pattern) {
    const std::size_t bytes = std::size_t{count} * 3;
    const std::uint16_t blueGreen = static_cast<std::uint16_t>(pattern);
    const std::uint16_t greenRed = static_cast<std::uint16_t>(pattern >> 8);
    std::memcpy(out, &blueGreen, 2);
    std::memcpy(out + 1, &greenRed, 2);
    std::memcpy(out + bytes - 3, &blueGreen, 2);
    std::memcpy(out + bytes - 2, &greenRed, 2);
    std::uint8_t spare[16];
    std::uint8_t *const words = count >= 3 ? out : spare + 6;
    std::memcpy(words, &pattern, 8);
    std::memcpy(words + bytes - 9, &pattern, 8);
}

// The three words of a colour's 24-byte (8-pixel) cycle: the pattern, then
// the words from its bytes 8 and 16, which begin 2 and 1 bytes into a pixel.
// Each is the pattern moved down, its top bytes filled from the pattern's
// start (the bytes where both meet are equal).
struct Rle8RunWords {
    std::uint64_t first, second, third;
};

inline Rle8RunWords RunWords(std::uint64_t pattern) {
    return {pattern, pattern >> 16 | pattern << 32, pattern >> 8 | pattern << 40};
}

namespace plain {

// `count` (6 or more) pixels: words of the cycle from the start, and one
// that ends exactly at the end.  The run's length in bytes is a multiple of
// 3, so that word always begins one byte into a pixel: it is the third word
// of the cycle.
inline void Rle8FillLongRun(std::uint8_t *out, std::uint32_t count, std::uint64_t pattern) {
    const Rle8RunWords words = RunWords(pattern);
    const std::size_t bytes = std::size_t{count} * 3;
    std::uint8_t *const end = out + bytes;
    std::size_t unwritten = bytes;
    for (; unwritten > 24; unwritten -= 24) {
        std::memcpy(out, &words.first, 8);
        std::memcpy(out + 8, &words.second, 8);
        std::memcpy(out + 16, &words.third, 8);
        out += 24;
    }
    // 1 to 24 bytes left, the run at least 18: the whole words that fit in
    // them, then the last (which may reach back before `out`, into bytes of
    // the same run with the same values).
    if (unwritten > 8) std::memcpy(out, &words.first, 8);
    if (unwritten > 16) std::memcpy(out + 8, &words.second, 8);
    std::memcpy(end - 8, &words.third, 8);
}

// `count` (at least 1) pixels of one colour, given as its pattern, from
// `out` on.
[[gnu::always_inline]] inline void Rle8FillRun(std::uint8_t *out, std::uint32_t count, std::uint64_t pattern) {
    if (count <= 5) {
        Rle8FillShortRun(out, count, pattern);
    } else {
        Rle8FillLongRun(out, count, pattern);
    }
}

}  // namespace plain

}  // namespace dovu
