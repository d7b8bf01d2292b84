// SPDX-License-Identifier: BSD-2-Clause
// 16-bit Video 1 blocks through DOVUCRAM.so: the kinds, the mask layout, the
// quadrant colours, bit 15 and the channel expansion.
#include <gtest/gtest.h>

#include "tests/cram/video1_stream.h"

namespace dovu::test {
namespace {

using Decode16 = CramModule;

// The 4x4 picture of one block; row 0 of `rows` is the top row on screen.
std::array<std::array<Triple, 4>, 4> Picture(CodecSession &session) {
    std::array<std::array<Triple, 4>, 4> rows{};
    for (std::uint32_t y = 0; y < 4; ++y)
        for (std::uint32_t x = 0; x < 4; ++x) rows[y][x] = session.Pixel(x, y);
    return rows;
}

TEST_F(Decode16, SolidBlockTakesTheCodeWordsLow15Bits) {
    CodecSession session(module_, 4, 4, 16);
    ASSERT_EQ(session.openResult(), 0);
    ASSERT_EQ(session.Decode(Stream().Code(0x34, 0x92)), 0);
    Bytes expected;
    for (int i = 0; i < 16; ++i) expected.insert(expected.end(), {165, 140, 33});
    EXPECT_EQ(session.picture(), expected);

    // Every B from 0x80 up but the skip codes is solid; bit 15 is not colour.
    for (std::uint8_t b : {0x80, 0x83, 0x88, 0xBF, 0xFF}) {
        SCOPED_TRACE(int{b});
        const std::uint16_t word = static_cast<std::uint16_t>(b << 8 | 0x5A);
        ASSERT_EQ(session.Decode(Stream().Word(word)), 0);
        for (std::uint32_t y = 0; y < 4; ++y)
            for (std::uint32_t x = 0; x < 4; ++x) ASSERT_EQ(session.Pixel(x, y), Expanded(word & 0x7FFF));
    }
}

TEST_F(Decode16, ChannelsExpandByRepeatingTheirTopBits) {
    const std::pair<std::uint32_t, std::uint8_t> cases[] = {{0, 0}, {1, 8}, {4, 33}, {16, 132}, {30, 247}, {31, 255}};
    CodecSession session(module_, 4, 4, 16);
    for (auto [value, byte] : cases) {
        SCOPED_TRACE(value);
        // A two-colour block with mask 0 shows colour 1 everywhere; a solid
        // block cannot carry red 1, whose B would be a skip code.
        ASSERT_EQ(session.Decode(Stream().Words({0x0000, Rgb15(0, 0, 0), Rgb15(value, value, value)})), 0);
        EXPECT_EQ(session.Pixel(1, 2), (Triple{byte, byte, byte}));
    }
}

// Mask bit 4k + x is the pixel in column x of the block's row k counted
// from the bottom; a set bit takes colour 0.
TEST_F(Decode16, TwoColourMaskBitsMapBottomRowFirstLowestBitLeftmost) {
    const std::uint16_t colour0 = Rgb15(31, 0, 0);
    const std::uint16_t colour1 = Rgb15(0, 0, 31);
    for (std::uint16_t mask : {0x0001, 0x0008, 0x0010, 0x0800, 0x1000, 0x4000, 0x7FFF, 0x0000, 0x5A3C}) {
        SCOPED_TRACE(mask);
        CodecSession session(module_, 4, 4, 16);
        ASSERT_EQ(session.Decode(Stream().Words({mask, colour0, colour1})), 0);
        const auto rows = Picture(session);
        for (int bit = 0; bit < 16; ++bit) {
            const Triple expected = Expanded((mask >> bit) & 1 ? colour0 : colour1);
            EXPECT_EQ(rows[3 - bit / 4][bit % 4], expected) << "bit " << bit;
        }
    }
}

TEST_F(Decode16, EightColourBlockHasAPairPerQuadrant) {
    std::uint16_t colours[8];
    for (int i = 0; i < 8; ++i) colours[i] = static_cast<std::uint16_t>(Rgb15(i * 4, 31 - i * 3, i + 1));
    colours[0] |= 0x8000;
    // Quadrant of pixel (column x, row k from the bottom): lower left, lower
    // right, upper left, upper right.
    auto quadrant = [](int x, int k) { return (k / 2) * 2 + x / 2; };
    for (std::uint16_t mask : {0x0000, 0x7FFF, 0x0F0F, 0x1234}) {
        SCOPED_TRACE(mask);
        CodecSession session(module_, 4, 4, 16);
        Stream stream;
        stream.Word(mask);
        for (std::uint16_t colour : colours) stream.Word(colour);
        ASSERT_EQ(session.Decode(stream), 0);
        const auto rows = Picture(session);
        for (int bit = 0; bit < 16; ++bit) {
            const int x = bit % 4, k = bit / 4;
            const int index = 2 * quadrant(x, k) + ((mask >> bit) & 1 ? 0 : 1);
            EXPECT_EQ(rows[3 - k][x], Expanded(colours[index] & 0x7FFF)) << "bit " << bit;
        }
    }
}

TEST_F(Decode16, Bit15CountsOnlyInTheFirstColourWord) {
    // Two-colour block: bit 15 of colour 1 changes nothing.
    CodecSession plain(module_, 8, 4, 16);
    CodecSession marked(module_, 8, 4, 16);
    const std::uint16_t mask = 0x1248;
    ASSERT_EQ(plain.Decode(Stream()
                               .Words({mask, Rgb15(1, 2, 3), Rgb15(4, 5, 6)})
                               .Words({mask, 0x8000 | Rgb15(7, 8, 9), Rgb15(1, 1, 1), Rgb15(2, 2, 2), Rgb15(3, 3, 3),
                                       Rgb15(4, 4, 4), Rgb15(5, 5, 5), Rgb15(6, 6, 6), Rgb15(7, 7, 7)})),
              0);
    ASSERT_EQ(marked.Decode(Stream()
                                .Words({mask, Rgb15(1, 2, 3), 0x8000 | Rgb15(4, 5, 6)})
                                .Words({mask, 0x8000 | Rgb15(7, 8, 9), 0x8000 | Rgb15(1, 1, 1), 0x8000 | Rgb15(2, 2, 2),
                                        0x8000 | Rgb15(3, 3, 3), 0x8000 | Rgb15(4, 4, 4), 0x8000 | Rgb15(5, 5, 5),
                                        0x8000 | Rgb15(6, 6, 6), 0x8000 | Rgb15(7, 7, 7)})),
              0);
    EXPECT_EQ(plain.picture(), marked.picture());
    EXPECT_EQ(plain.Pixel(0, 3), Expanded(Rgb15(4, 5, 6)));  // mask bit 0 clear: colour 1
    EXPECT_EQ(plain.Pixel(7, 0), Expanded(Rgb15(7, 7, 7)));  // mask bit 15 is always clear: colour 7
}

// A zero code word inside a picture whose sides are multiples of 4 is a
// block with mask 0 and reads its colour words as usual.
TEST_F(Decode16, ZeroCodeWordInsideThePictureIsAnEmptyMask) {
    CodecSession session(module_, 8, 4, 16);
    ASSERT_EQ(session.Decode(Stream().Words({0x0000, Rgb15(31, 31, 31), Rgb15(3, 6, 9)}).Word(0x8000 | Rgb15(9, 6, 3))),
              0);
    for (std::uint32_t y = 0; y < 4; ++y) {
        for (std::uint32_t x = 0; x < 4; ++x) ASSERT_EQ(session.Pixel(x, y), Expanded(Rgb15(3, 6, 9)));
        for (std::uint32_t x = 4; x < 8; ++x) ASSERT_EQ(session.Pixel(x, y), Expanded(Rgb15(9, 6, 3)));
    }
}

}  // namespace
}  // namespace dovu::test
