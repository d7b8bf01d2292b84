// SPDX-License-Identifier: BSD-2-Clause
// 8-bit Video 1 blocks through DOVUCRAM.so: the kinds by B, the mask and
// quadrant layout, and the caller's palette read again every frame.
#include <gtest/gtest.h>

#include <string>

#include "tests/cram/video1_stream.h"

namespace dovu::test {
namespace {

using Decode8 = CramModule;

// One block's code word and indices, and the palette index that each pixel
// must show, top row on screen first.
struct KindCase {
    std::string name;
    Bytes stream;
    std::array<std::array<std::uint8_t, 4>, 4> indices;
};

TEST_F(Decode8, BlockKindsFollowTheHighByte) {
    const KindCase cases[] = {
        {"solid B 0x80", Stream().Code(5, 0x80), {{{5, 5, 5, 5}, {5, 5, 5, 5}, {5, 5, 5, 5}, {5, 5, 5, 5}}}},
        {"solid B 0x83",
         Stream().Code(255, 0x83),
         {{{255, 255, 255, 255}, {255, 255, 255, 255}, {255, 255, 255, 255}, {255, 255, 255, 255}}}},
        {"solid B 0x88", Stream().Code(9, 0x88), {{{9, 9, 9, 9}, {9, 9, 9, 9}, {9, 9, 9, 9}, {9, 9, 9, 9}}}},
        {"solid B 0x8F", Stream().Code(0, 0x8F), {{{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}}},
        // Mask bits 12 and 15 only: quadrant colours 1, 3, 5, 7, with the top
        // row's outer pixels taking colours 4 and 6.
        {"eight-colour B 0x90",
         Stream().Code(0x00, 0x90).Indices({10, 11, 12, 13, 14, 15, 16, 17}),
         {{{14, 15, 17, 16}, {15, 15, 17, 17}, {11, 11, 13, 13}, {11, 11, 13, 13}}}},
        // Mask 0xFF81: bottom row bits 0 and 7, upper rows all set.
        {"eight-colour B 0xFF",
         Stream().Code(0x81, 0xFF).Indices({20, 21, 22, 23, 24, 25, 26, 27}),
         {{{24, 24, 26, 26}, {24, 24, 26, 26}, {21, 21, 23, 22}, {20, 21, 23, 23}}}},
        {"two-colour B 0x7F",
         Stream().Code(0xFF, 0x7F).Indices({30, 31}),
         {{{30, 30, 30, 31}, {30, 30, 30, 30}, {30, 30, 30, 30}, {30, 30, 30, 30}}}},
        {"two-colour mask 0x0421",
         Stream().Code(0x21, 0x04).Indices({40, 41}),
         {{{41, 41, 41, 41}, {41, 41, 40, 41}, {41, 40, 41, 41}, {40, 41, 41, 41}}}},
    };
    for (const KindCase &test : cases) {
        SCOPED_TRACE(test.name);
        CodecSession session(module_, 4, 4, 8, palette_.data());
        ASSERT_EQ(session.openResult(), 0);
        ASSERT_EQ(session.Decode(test.stream), 0);
        for (std::uint32_t y = 0; y < 4; ++y)
            for (std::uint32_t x = 0; x < 4; ++x)
                EXPECT_EQ(session.Pixel(x, y), Bgr(palette_[test.indices[y][x]])) << x << "," << y;
    }
}

TEST_F(Decode8, ZeroCodeWordInsideThePictureConsumesItsTwoIndices) {
    CodecSession session(module_, 8, 4, 8, palette_.data());
    ASSERT_EQ(session.Decode(Stream().Code(0, 0).Indices({60, 61}).Code(62, 0x80)), 0);
    for (std::uint32_t y = 0; y < 4; ++y) {
        for (std::uint32_t x = 0; x < 4; ++x) ASSERT_EQ(session.Pixel(x, y), Bgr(palette_[61]));
        for (std::uint32_t x = 4; x < 8; ++x) ASSERT_EQ(session.Pixel(x, y), Bgr(palette_[62]));
    }
}

TEST_F(Decode8, PaletteChangesShowInPaintedBlocksNotInSkippedOnes) {
    CodecSession session(module_, 8, 4, 8, palette_.data());
    ASSERT_EQ(session.Decode(Stream().Code(7, 0x80).Code(7, 0x80)), 0);
    const Triple before = Bgr(palette_[7]);
    palette_[7] = PaletteEntry{1, 2, 3, 4};
    ASSERT_EQ(session.Decode(Stream().Skip(1).Code(7, 0x80)), 0);
    EXPECT_EQ(session.Pixel(0, 0), before);
    EXPECT_EQ(session.Pixel(4, 0), (Triple{1, 2, 3}));
}

}  // namespace
}  // namespace dovu::test
