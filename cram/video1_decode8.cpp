// SPDX-License-Identifier: BSD-2-Clause
// 8-bit Video 1 blocks; every colour is one index byte into the caller's
// palette, read again for every frame.  By the code word's high byte B
// (skips aside):
//   B 0x90 and up        eight-colour block: the code word is the mask, and
//                        eight indices follow, a pair per quadrant;
//   B 0x80 to 0x8F       solid block in the colour of index A;
//   B below 0x80         two-colour block: the code word is the mask, and two
//                        indices follow.
#include <cstdint>

#include "cram/video1_decode.h"
#include "cram/video1_paint.h"
#include "cram/video1_walk.h"
#include "frame/pixels.h"

namespace dovu {
namespace {

class Painter8 {
public:
    explicit Painter8(const PaletteEntry *palette) : palette_(palette) {}

    static bool IsSolid(std::uint16_t code) { return (code >> 8 & 0xF0) == 0x80 && !IsVideo1Skip(code); }
    Video1Colour SolidColour(std::uint16_t code) const { return Colour(static_cast<std::uint8_t>(code)); }

    template <class Block>
    [[gnu::always_inline]] bool operator()(ByteReader &source, std::uint16_t code, const Block &block) const {
        const std::uint8_t b = static_cast<std::uint8_t>(code >> 8);
        if (b >= 0x90) {
            const std::uint8_t *indices = source.bytes(8);
            if (source.exhausted()) return false;
            const Video1Pair quadrants[4] = {PairAt(indices, 0), PairAt(indices, 2), PairAt(indices, 4),
                                             PairAt(indices, 6)};
            PaintVideo1Mask(block, code, quadrants);
        } else if (b >= 0x80) {
            PaintVideo1Solid(block, Colour(static_cast<std::uint8_t>(code)));
        } else {
            const std::uint8_t *indices = source.bytes(2);
            if (source.exhausted()) return false;
            PaintVideo1TwoColour(block, code, PairAt(indices, 0));
        }
        return true;
    }

private:
    // The entry's fourth byte dropped: colours are or'ed into rows.
    Video1Colour Colour(std::uint8_t index) const { return {PaletteWord(palette_, index) & 0xFFFFFF}; }
    Video1Pair PairAt(const std::uint8_t *indices, int first) const {
        return {Colour(indices[first]), Colour(indices[first + 1])};
    }

    const PaletteEntry *palette_;
};

}  // namespace

void Video1Decode8(const PalettedInstance &instance, const DecompressRecord &record) {
    WalkVideo1Frame(instance.width, instance.height, record, Painter8(instance.palette));
}

}  // namespace dovu
