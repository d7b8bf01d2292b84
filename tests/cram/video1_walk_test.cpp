// SPDX-License-Identifier: BSD-2-Clause
// The Video 1 frame walk through DOVUCRAM.so: block order, skips, the end
// word and its counter, clipping at sizes that are not multiples of 4,
// frames that end early, and the compression-only instance.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>

#include "tests/cram/video1_stream.h"

namespace dovu::test {
namespace {

using Walk = CramModule;

// Solid 16-bit colour number i, distinct for small i; red stays above 1 so
// that B is no skip code.
std::uint16_t SolidWord(int i) { return static_cast<std::uint16_t>(0x8000 | Rgb15(i + 2, 31 - i, 2 * i)); }
Triple SolidColour(int i) { return Expanded(SolidWord(i) & 0x7FFF); }

// Colour of the 4x4 block at block position `position` of an 8x8 picture
// (0 bottom left, 1 bottom right, 2 top left, 3 top right), which must be
// uniform.
Triple BlockColour(CodecSession &session, int position) {
    const std::uint32_t left = (position % 2) * 4, top = position < 2 ? 4 : 0;
    const Triple colour = session.Pixel(left, top);
    for (std::uint32_t y = top; y < top + 4; ++y)
        for (std::uint32_t x = left; x < left + 4; ++x) EXPECT_EQ(session.Pixel(x, y), colour);
    return colour;
}

TEST_F(Walk, BlocksRunLeftToRightFromTheBottomRowOfBlocksUp) {
    CodecSession session(module_, 8, 8, 16);
    Stream stream;
    for (int i = 0; i < 4; ++i) stream.Word(SolidWord(i));
    ASSERT_EQ(session.Decode(stream), 0);
    for (int position = 0; position < 4; ++position) EXPECT_EQ(BlockColour(session, position), SolidColour(position));
}

// An 8x8 picture has 4 positions; the skip comes first, solid blocks 0, 1,
// ... follow it.  `painted[p]` is the solid block that position p shows, or
// -1 for one left as it was.
struct SkipCase {
    std::string name;
    std::uint8_t a, b;
    std::array<int, 4> painted;
};

TEST_F(Walk, SkipCodesLeaveTheirPositionsAsTheyWere) {
    const SkipCase cases[] = {
        {"zero positions", 0x00, 0x84, {0, 1, 2, 3}},
        {"one", 0x01, 0x84, {-1, 0, 1, 2}},
        {"two, across the row end", 0x02, 0x84, {-1, -1, 0, 1}},
        {"exactly the rest", 0x04, 0x84, {-1, -1, -1, -1}},
        {"256 (B 0x85)", 0x00, 0x85, {-1, -1, -1, -1}},
        {"1023 (B 0x87)", 0xFF, 0x87, {-1, -1, -1, -1}},
    };
    for (const SkipCase &test : cases) {
        SCOPED_TRACE(test.name);
        CodecSession session(module_, 8, 8, 16);
        Stream stream;
        stream.Code(test.a, test.b);
        for (int i = 0; i < 4; ++i) stream.Word(SolidWord(i));
        ASSERT_EQ(session.Decode(stream), 0);
        for (int position = 0; position < 4; ++position) {
            const int block = test.painted[position];
            EXPECT_EQ(BlockColour(session, position), block < 0 ? kFill : SolidColour(block)) << position;
        }
    }
}

TEST_F(Walk, SkippedBlocksKeepThePreviousPicture) {
    CodecSession session(module_, 8, 8, 16);
    Stream first;
    for (int i = 0; i < 4; ++i) first.Word(SolidWord(i));
    ASSERT_EQ(session.Decode(first), 0);
    ASSERT_EQ(session.Decode(Stream().Word(SolidWord(7)).Skip(2).Word(SolidWord(8))), 0);
    EXPECT_EQ(BlockColour(session, 0), SolidColour(7));
    EXPECT_EQ(BlockColour(session, 1), SolidColour(1));
    EXPECT_EQ(BlockColour(session, 2), SolidColour(2));
    EXPECT_EQ(BlockColour(session, 3), SolidColour(8));
}

TEST_F(Walk, FrameEndsAfterItsLastBlockWithOrWithoutAZeroWord) {
    for (bool zeroWord : {false, true}) {
        SCOPED_TRACE(zeroWord);
        CodecSession session(module_, 8, 8, 16);
        Stream stream;
        for (int i = 0; i < 4; ++i) stream.Word(SolidWord(i));
        if (zeroWord) stream.Code(0, 0);
        stream.Word(SolidWord(9));  // past the picture: never read as a block
        ASSERT_EQ(session.Decode(stream), 0);
        for (int position = 0; position < 4; ++position)
            EXPECT_EQ(BlockColour(session, position), SolidColour(position));
    }
}

// The counter starts at width * height / 16 + 1 and every code word takes
// the positions it covers; a zero code word that brings it to 0 ends the
// frame.  For a 5x5 picture (4 positions) it starts at 2, so the second
// code word, if zero, is the end word.
TEST_F(Walk, EndWordFollowsTheBlockCounter) {
    {
        CodecSession session(module_, 5, 5, 16);
        ASSERT_EQ(session.Decode(Stream().Word(SolidWord(0)).Code(0, 0).Words({Rgb15(1, 1, 1), Rgb15(2, 2, 2)})), 0);
        EXPECT_EQ(session.Pixel(0, 4), SolidColour(0));
        EXPECT_EQ(session.Pixel(4, 4), kFill);  // position 1 not painted
        EXPECT_EQ(session.Pixel(0, 0), kFill);
    }
    {
        // 8x8: the counter starts at 5; a skip of 3 takes 3, so a zero word at
        // the last position leaves it at 1 and is a block with mask 0.
        CodecSession session(module_, 8, 8, 16);
        ASSERT_EQ(session.Decode(Stream().Skip(3).Code(0, 0).Words({Rgb15(1, 1, 1), Rgb15(2, 2, 2)})), 0);
        EXPECT_EQ(BlockColour(session, 3), Expanded(Rgb15(2, 2, 2)));
        EXPECT_EQ(BlockColour(session, 2), kFill);
    }
}

// Per-pixel model of a frame of eight-colour blocks, clipped to the picture.
struct EightColourBlock {
    std::uint16_t mask;
    std::array<std::uint16_t, 8> colours;
};

Triple ModelPixel(const std::vector<EightColourBlock> &blocks, std::uint32_t width, std::uint32_t height,
                  std::uint32_t x, std::uint32_t y) {
    const std::uint32_t perRow = (width + 3) / 4;
    const std::uint32_t fromBottom = height - 1 - y;
    const std::uint32_t position = (fromBottom / 4) * perRow + x / 4;
    const EightColourBlock &block = blocks[position];
    const std::uint32_t k = fromBottom % 4, column = x % 4;
    const int bit = (block.mask >> (4 * k + column)) & 1;
    const int quadrant = (k / 2) * 2 + column / 2;
    return Expanded(block.colours[2 * quadrant + (bit ? 0 : 1)] & 0x7FFF);
}

TEST_F(Walk, BlocksAreClippedAtTheRightEdgeAndTheTop) {
    const std::pair<std::uint32_t, std::uint32_t> sizes[] = {{1, 1}, {3, 2}, {4, 1}, {1, 4}, {5, 7}, {6, 5},
                                                             {7, 3}, {9, 6}, {0, 5}, {5, 0}, {0, 0}};
    for (auto [width, height] : sizes) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        const std::uint32_t positions = (width == 0 ? 1 : (width + 3) / 4) * ((height + 3) / 4);
        std::vector<EightColourBlock> blocks;
        Stream stream;
        for (std::uint32_t p = 0; p < positions; ++p) {
            EightColourBlock block{static_cast<std::uint16_t>((0x9E37u * (p + 1)) & 0x7FFF), {}};
            for (int i = 0; i < 8; ++i) block.colours[i] = Rgb15((p * 3 + i) % 32, (p + 5 * i) % 32, (7 * p + i) % 32);
            block.colours[0] |= 0x8000;
            blocks.push_back(block);
            stream.Word(block.mask);
            for (std::uint16_t colour : block.colours) stream.Word(colour);
        }
        CodecSession session(module_, width, height, 16);
        ASSERT_EQ(session.openResult(), 0);
        ASSERT_EQ(session.Decode(stream), 0);
        for (std::uint32_t y = 0; y < height; ++y)
            for (std::uint32_t x = 0; x < width; ++x)
                ASSERT_EQ(session.Pixel(x, y), ModelPixel(blocks, width, height, x, y)) << x << "," << y;
    }
}

// Frames of every block kind of both depths, with skips, at sizes whose
// blocks are cut by the right edge and the top: skips run from blocks wholly
// inside the picture to blocks at its edge and on over rows of blocks, and
// each frame is painted over the one before.  A per-pixel model gives the
// picture after every frame.
struct ModelBlock {
    std::uint16_t mask;
    std::array<Triple, 8> colours;  // per quadrant, the colour of set bits, then of clear bits
};

class ModelFrame {
public:
    ModelFrame(std::uint16_t bitCount, const std::array<PaletteEntry, 256> &palette, std::uint32_t seed)
        : bitCount_(bitCount), palette_(palette), random_(seed) {}

    // The frame's positions, each a block of a random kind or skipped
    // (nullopt); skips come in runs of up to two rows of blocks and more.
    std::vector<std::optional<ModelBlock>> Frame(std::uint32_t positions, std::uint32_t perRow) {
        std::vector<std::optional<ModelBlock>> blocks;
        while (blocks.size() < positions) {
            if (Next(4) == 0) {
                const std::uint32_t run = std::min<std::uint32_t>(1 + Next(2 * perRow + 2), positions - blocks.size());
                stream_.Skip(run);
                blocks.insert(blocks.end(), run, std::nullopt);
            } else {
                blocks.push_back(bitCount_ == 16 ? Block16() : Block8());
            }
        }
        return blocks;
    }
    const Bytes &bytes() const { return stream_.bytes(); }

private:
    std::uint32_t Next(std::uint32_t bound) { return static_cast<std::uint32_t>(random_() % bound); }
    // A mask that is never the zero code word, which may be the end word.
    std::uint16_t Mask() { return static_cast<std::uint16_t>(1 + Next(0x7FFF)); }

    ModelBlock Block16() {
        // Red stays above 1, so that a solid block's B is no skip code.
        auto colour = [this] { return static_cast<std::uint16_t>(Rgb15(2 + Next(30), Next(32), Next(32))); };
        ModelBlock block{};
        switch (Next(3)) {
            case 0: {
                const std::uint16_t solid = colour();
                stream_.Word(0x8000 | solid);
                block.colours.fill(Expanded(solid));
                break;
            }
            case 1: {
                block.mask = Mask();
                const std::uint16_t set = colour(), clear = colour();
                stream_.Words({block.mask, set, clear});
                for (int q = 0; q < 4; ++q) {
                    block.colours[2 * q] = Expanded(set);
                    block.colours[2 * q + 1] = Expanded(clear);
                }
                break;
            }
            default: {
                block.mask = Mask();
                stream_.Word(block.mask);
                for (int i = 0; i < 8; ++i) {
                    const std::uint16_t word = colour();
                    stream_.Word(i == 0 ? 0x8000 | word : word);
                    block.colours[i] = Expanded(word);
                }
                break;
            }
        }
        return block;
    }

    ModelBlock Block8() {
        auto index = [this] { return static_cast<std::uint8_t>(Next(256)); };
        ModelBlock block{};
        switch (Next(3)) {
            case 0: {
                const std::uint8_t solid = index();
                stream_.Code(solid, Next(2) ? 0x80 : 0x8F);
                block.colours.fill(Bgr(palette_[solid]));
                break;
            }
            case 1: {
                block.mask = Mask();
                const std::uint8_t set = index(), clear = index();
                stream_.Word(block.mask).Indices({set, clear});
                for (int q = 0; q < 4; ++q) {
                    block.colours[2 * q] = Bgr(palette_[set]);
                    block.colours[2 * q + 1] = Bgr(palette_[clear]);
                }
                break;
            }
            default: {
                block.mask = static_cast<std::uint16_t>(0x9000 + Next(0x7000));
                stream_.Word(block.mask);
                for (int i = 0; i < 8; ++i) {
                    const std::uint8_t colour = index();
                    stream_.Indices({colour});
                    block.colours[i] = Bgr(palette_[colour]);
                }
                break;
            }
        }
        return block;
    }

    std::uint16_t bitCount_;
    const std::array<PaletteEntry, 256> &palette_;
    std::mt19937 random_;
    Stream stream_;
};

TEST_F(Walk, EveryKindAndSkipsAtSizesThatCutBlocks) {
    const std::pair<std::uint32_t, std::uint32_t> sizes[] = {{5, 7},   {6, 5}, {7, 3},  {9, 6},
                                                             {13, 11}, {2, 9}, {17, 5}, {12, 10}};
    for (std::uint16_t bitCount : {16, 8}) {
        for (auto [width, height] : sizes) {
            SCOPED_TRACE(std::to_string(bitCount) + "-bit " + std::to_string(width) + "x" + std::to_string(height));
            const std::uint32_t perRow = (width + 3) / 4;
            const std::uint32_t positions = perRow * ((height + 3) / 4);
            CodecSession session(module_, width, height, bitCount, palette_.data());
            std::vector<Triple> expected(std::size_t{width} * height, kFill);
            for (std::uint32_t frame = 0; frame < 4; ++frame) {
                ModelFrame model(bitCount, palette_, width * 1000 + height * 10 + frame);
                const std::vector<std::optional<ModelBlock>> blocks = model.Frame(positions, perRow);
                ASSERT_EQ(session.Decode(model.bytes()), 0);
                for (std::uint32_t y = 0; y < height; ++y) {
                    for (std::uint32_t x = 0; x < width; ++x) {
                        const std::uint32_t fromBottom = height - 1 - y;
                        const std::optional<ModelBlock> &block = blocks[(fromBottom / 4) * perRow + x / 4];
                        Triple &pixel = expected[std::size_t{y} * width + x];
                        if (block) {
                            const std::uint32_t k = fromBottom % 4, column = x % 4;
                            const std::uint32_t quadrant = (k / 2) * 2 + column / 2;
                            pixel = block->colours[2 * quadrant + (((block->mask >> (4 * k + column)) & 1) ? 0 : 1)];
                        }
                        ASSERT_EQ(session.Pixel(x, y), pixel) << "frame " << frame << ", pixel " << x << "," << y;
                    }
                }
            }
        }
    }
}

// A frame cut short by its source length paints the blocks that lie whole
// inside it and leaves the rest; a block whose colours are cut off is not
// painted at all.
TEST_F(Walk, ShortSourceStopsBeforeTheFirstIncompleteBlock) {
    struct Depth {
        std::uint16_t bitCount;
        Bytes frame;
        std::array<std::uint32_t, 4> blockEnds;
    };
    const Depth depths[] = {
        {16,
         Stream()
             .Word(SolidWord(0))
             .Words({0x0F0F, Rgb15(1, 2, 3), Rgb15(4, 5, 6)})
             .Words({0x00FF, 0x8000 | Rgb15(9, 9, 9), 1, 2, 3, 4, 5, 6, 7})
             .Word(SolidWord(3)),
         {2, 8, 26, 28}},
        {8,
         Stream()
             .Code(1, 0x80)
             .Code(0x0F, 0x0F)
             .Indices({2, 3})
             .Code(0xFF, 0x90)
             .Indices({4, 5, 6, 7, 8, 9, 10, 11})
             .Code(12, 0x81),
         {2, 6, 16, 18}},
    };
    for (const Depth &depth : depths) {
        for (std::uint32_t length = 0; length <= depth.frame.size(); ++length) {
            SCOPED_TRACE(std::to_string(depth.bitCount) + "-bit, length " + std::to_string(length));
            CodecSession whole(module_, 8, 8, depth.bitCount, palette_.data());
            CodecSession cut(module_, 8, 8, depth.bitCount, palette_.data());
            ASSERT_EQ(whole.Decode(depth.frame), 0);
            ASSERT_EQ(cut.Decode(depth.frame, length, 0), 0);
            for (int position = 0; position < 4; ++position) {
                const std::uint32_t left = (position % 2) * 4, top = position < 2 ? 4 : 0;
                const bool painted = depth.blockEnds[position] <= length;
                for (std::uint32_t y = top; y < top + 4; ++y)
                    for (std::uint32_t x = left; x < left + 4; ++x)
                        ASSERT_EQ(cut.Pixel(x, y), painted ? whole.Pixel(x, y) : kFill) << position;
            }
        }
    }
}

TEST_F(Walk, CompressionOnlyInstanceDecodes16BitFramesAtItsHeadersSize) {
    CodecSession session(module_, 4, 4, CodecSession::CompressionOnly{}, 0);
    ASSERT_EQ(session.openResult(), 0);
    EXPECT_EQ(session.Decode(Stream().Code(0x34, 0x92)), 0);
    const Bytes &picture = session.picture();
    for (int i = 0; i < 48; i += 3)
        ASSERT_EQ((Triple{picture[i], picture[i + 1], picture[i + 2]}), (Triple{165, 140, 33}));
    EXPECT_EQ(session.Close(), 0);
}

TEST_F(Walk, OpenAcceptsBitCounts8And16Only) {
    for (std::uint16_t bitCount : {0, 1, 4, 15, 24, 32}) {
        CodecSession session(module_, 4, 4, bitCount, palette_.data());
        EXPECT_EQ(session.openResult(), -1) << bitCount;
    }
    CodecSession noPalette(module_, 4, 4, 8, nullptr);
    EXPECT_EQ(noPalette.openResult(), -1);
    CodecSession sixteen(module_, 4, 4, 16, nullptr);
    EXPECT_EQ(sixteen.openResult(), 0);
}

}  // namespace
}  // namespace dovu::test
