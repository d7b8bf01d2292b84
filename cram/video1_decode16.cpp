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
// three: the channels are spread to a byte each, then all three expanded
// at once.
constexpr Video1Colour Expand(std::uint32_t word) {
    const std::uint32_t spread = (word & 0x1F) | (word & 0x3E0) << 3 | (word & 0x7C00) << 6;
    return {spread << 3 | (spread >> 2 & 0x070707)};
}

std::uint32_t ColourWord(const std::uint8_t *bytes, int index) { return bytes[2 * index] | bytes[2 * index + 1] << 8; }

Video1Pair PairAt(const std::uint8_t *bytes, int first) {
    return {Expand(ColourWord(bytes, first)), Expand(ColourWord(bytes, first + 1))};
}

struct Painter16 {
    template <class Block>
    bool operator()(ByteReader &source, std::uint16_t code, const Block &block) const {
        if (code & 0x8000) {
            PaintVideo1Solid(block, Expand(code));
            return true;
        }
        const std::uint8_t *pair = source.bytes(4);
        if (pair == nullptr) return false;
        if ((pair[1] & 0x80) == 0) {
            PaintVideo1TwoColour(block, code, PairAt(pair, 0));
            return true;
        }
        const std::uint8_t *rest = source.bytes(12);
        if (rest == nullptr) return false;
        const Video1Pair quadrants[4] = {PairAt(pair, 0), PairAt(rest, 0), PairAt(rest, 2), PairAt(rest, 4)};
        PaintVideo1Mask(block, code, quadrants);
        return true;
    }
};

}  // namespace

void Video1Decode16(const PalettedInstance &instance, const DecompressRecord &record) {
    WalkVideo1Frame(instance.width, instance.height, record, Painter16{});
}

}  // namespace dovu
