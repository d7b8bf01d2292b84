// SPDX-License-Identifier: BSD-2-Clause
// A frame's colours in the forms the RLE8 painters store them: a colour's
// pattern, the first 8 bytes of a run of it (blue, green, red, blue, green,
// red, blue, green), and a pixel word whose low 3 bytes are the colour and
// whose fourth byte lands on the next pixel (it is written again).  The
// palette is read again for every frame, so that a change to the caller's
// entries shows in the next frame.
//
// Two sources give them.  Rle8Colours builds every entry's pattern at the
// start of the frame, so that a run takes its colour in one load; that
// costs about as much as a few hundred runs save, so small frames read
// Rle8PaletteWords instead, which makes a run's pattern from its palette
// entry when the run needs one.
#pragma once

#include <cstdint>

#include "dovu/codec.h"
#include "frame/pixels.h"
#include "frame/simd.h"
#include "rle/rle8_patterns_plain.h"
#include "rle/rle8_patterns_sse2.h"

namespace dovu {

class Rle8Colours {
public:
    explicit Rle8Colours(const PaletteEntry *palette) { simd::Rle8BuildPatterns(palette, patterns_); }

    std::uint64_t Pattern(std::uint8_t index) const { return patterns_[index]; }
    std::uint32_t Pixel(std::uint8_t index) const { return static_cast<std::uint32_t>(patterns_[index]); }

private:
    std::uint64_t patterns_[256];
};

class Rle8PaletteWords {
public:
    explicit Rle8PaletteWords(const PaletteEntry *palette) : palette_(palette) {}

    std::uint64_t Pattern(std::uint8_t index) const { return RepeatedPixel(Pixel(index) & 0xFFFFFFu); }
    std::uint32_t Pixel(std::uint8_t index) const { return PaletteWord(palette_, index); }

private:
    const PaletteEntry *palette_;
};

// Frames of fewer bytes than this read Rle8PaletteWords.
inline constexpr std::uint32_t kRle8TableFrameBytes = 512;

}  // namespace dovu
