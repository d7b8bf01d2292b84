// SPDX-License-Identifier: BSD-2-Clause
// The run patterns of a palette (Rle8Colours): for each of its 256 entries,
// the first 8 bytes of a run of its colour, the entry's blue, green and red
// bytes repeated (its fourth byte never shows).  Plain 64-bit code here; the
// SSE2 twin in rle8_patterns_sse2.h gives the same words, and frame/simd.h
// chooses between them.
#pragma once

#include <cstdint>

#include "dovu/codec.h"
#include "frame/pixels.h"
#include "frame/simd.h"

namespace dovu::plain {

inline void Rle8BuildPatterns(const PaletteEntry *palette, std::uint64_t patterns[256]) {
    for (int index = 0; index < 256; ++index) {
        patterns[index] = RepeatedPixel(PaletteWord(palette, static_cast<std::uint8_t>(index)) & 0xFFFFFFu);
    }
}

}  // namespace dovu::plain
