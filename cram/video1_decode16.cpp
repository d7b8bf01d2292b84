// SPDX-License-Identifier: BSD-2-Clause
// 16-bit Video 1 blocks.  By the code word's high byte B (skips aside):
//   B 0x80 and up   solid block; the code word's low 15 bits are its colour;
//   B below 0x80    the code word is the block mask and two colour words
//                   follow; bit 15 of the first selects an eight-colour block,
//                   whose six further colour words complete four quadrant
//                   pairs.
// A colour word holds blue in bits 0-4, green in 5-9, red in 10-14.
#include <cstdint>

#include "cram/video1_decode.h"
#include "cram/video1_paint.h"
#include "cram/video1_walk.h"

namespace dovu {
namespace {

// Each 5-bit channel to 8 bits, its top three bits repeated in the low
// three.  The channels of a word are spread to a byte each, then expanded
// all at once; two words side by side in the halves of a 64-bit number are
// expanded together.  Bit 15 of a word is dropped.
constexpr std::uint64_t ExpandWords(std::uint64_t words) {
    const std::uint64_t spread = (words & 0x0000'001F'0000'001Fu) | (words & 0x0000'03E0'0000'03E0u) << 3 |
                                 (words & 0x0000'7C00'0000'7C00u) << 6;
    return spread << 3 | (spread >> 2 & 0x0007'0707'0007'0707u);
}

constexpr Video1Colour Expand(std::uint32_t word) { return {static_cast<std::uint32_t>(ExpandWords(word))}; }

// Two colour words; the first is taken where the mask bit is set.
[[gnu::always_inline]] inline Video1Pair PairOf(std::uint64_t first, std::uint64_t second) {
    const std::uint64_t expanded = ExpandWords(first | second << 32);
    return {{static_cast<std::uint32_t>(expanded)}, {static_cast<std::uint32_t>(expanded >> 32)}};
}

struct Painter16 {
    static bool IsSolid(std::uint16_t code) { return code >= 0x8000 && !IsVideo1Skip(code); }
    static Video1Colour SolidColour(std::uint16_t code) { return Expand(code); }

    template <class Block>
    [[gnu::always_inline]] bool operator()(ByteReader &source, std::uint16_t code, const Block &block) const {
        if (code & 0x8000) {
            PaintVideo1Solid(block, Expand(code));
            return true;
        }
        const std::uint8_t *first = source.bytes(4);
        if (source.exhausted()) return false;
        const std::uint16_t colour0 = Le16At(first);
        if ((colour0 & 0x8000) == 0) {
            PaintVideo1TwoColour(block, code, PairOf(colour0, Le16At(first + 2)));
            return true;
        }
        const std::uint8_t *rest = source.bytes(12);
        if (source.exhausted()) return false;
        const Video1Pair quadrants[4] = {PairOf(colour0, Le16At(first + 2)), PairAt(rest), PairAt(rest + 4),
                                         PairAt(rest + 8)};
        PaintVideo1Mask(block, code, quadrants);
        return true;
    }

private:
    [[gnu::always_inline]] static Video1Pair PairAt(const std::uint8_t *words) {
        return PairOf(Le16At(words), Le16At(words + 2));
    }
};

}  // namespace

void Video1Decode16(const PalettedInstance &instance, const DecompressRecord &record) {
    WalkVideo1Frame(instance.width, instance.height, record, Painter16{});
}

}  // namespace dovu
