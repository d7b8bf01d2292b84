// A frame's colours in the form the RLE8 painters store them: for each
// palette entry, the first 8 bytes of a run of its colour (blue, green,
// red, blue, green, red, blue, green).  Built from the palette at the start
// of every frame, so that a change to the caller's palette shows in the
// next frame, and so that a run or a pixel takes its colour in one load.
#pragma once

#include <cstdint>

#include "dovu/codec.h"
#include "frame/simd.h"
#include "rle/rle8_patterns_plain.h"
#include "rle/rle8_patterns_sse2.h"

namespace dovu {

class Rle8Colours {
public:
    explicit Rle8Colours(const PaletteEntry *palette) { simd::Rle8BuildPatterns(palette, patterns_); }

    std::uint64_t operator[](std::uint8_t index) const { return patterns_[index]; }

private:
    std::uint64_t patterns_[256];
};

}  // namespace dovu
