// The palettised expander, driven through DOVURGB.so.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "support/codec_session.h"

namespace dovu::test {
namespace {

class RgbExpand : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(module_.ok()) << module_.error();
        for (int i = 0; i < 256; ++i) {
            palette_[i] = PaletteEntry{static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                                       static_cast<std::uint8_t>(i * 7), static_cast<std::uint8_t>(i ^ 0x5A)};
        }
    }
    LoadedModule module_{"DOVURGB", "dovuRGBEntry"};
    std::array<PaletteEntry, 256> palette_{};
};

TEST_F(RgbExpand, FirstSourceRowIsTheBottomRowAndRowsAreUnpadded) {
    CodecSession session(module_, 3, 2, 8, palette_.data());
    ASSERT_EQ(session.openResult(), 0);
    const std::vector<std::uint8_t> frame = {1, 2, 3, 4, 5, 255};
    ASSERT_EQ(session.Decode(frame), 0);
    std::vector<std::uint8_t> expected;
    for (std::uint8_t index : {4, 5, 255, 1, 2, 3}) {
        expected.insert(expected.end(), {palette_[index].blue, palette_[index].green, palette_[index].red});
    }
    EXPECT_EQ(session.picture(), expected);
}

// Pixels are stored in wide words inside a row: each row's last pixel sits
// next to the first pixel of the row below, written before it, and the
// bottom row's last pixel is the picture's last byte.
TEST_F(RgbExpand, EveryWidthKeepsRowsApart) {
    for (std::uint32_t width = 1; width <= 21; ++width) {
        for (std::uint32_t height : {1u, 2u, 3u}) {
            SCOPED_TRACE(testing::Message() << width << " x " << height);
            CodecSession session(module_, width, height, 8, palette_.data());
            std::vector<std::uint8_t> frame(std::size_t{width} * height);
            for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<std::uint8_t>(i * 37 + width);
            ASSERT_EQ(session.Decode(frame), 0);
            std::vector<std::uint8_t> expected;
            for (std::uint32_t y = 0; y < height; ++y) {
                for (std::uint32_t x = 0; x < width; ++x) {
                    const PaletteEntry &entry = palette_[frame[std::size_t{height - 1 - y} * width + x]];
                    expected.insert(expected.end(), {entry.blue, entry.green, entry.red});
                }
            }
            EXPECT_EQ(session.picture(), expected);
        }
    }
}

TEST_F(RgbExpand, OnePixelAndEmptyPictures) {
    CodecSession one(module_, 1, 1, 8, palette_.data());
    ASSERT_EQ(one.Decode({0}), 0);
    EXPECT_EQ(one.Pixel(0, 0), Bgr(palette_[0]));

    for (auto [width, height] : {std::pair{0u, 5u}, std::pair{5u, 0u}}) {
        CodecSession empty(module_, width, height, 8, palette_.data());
        ASSERT_EQ(empty.openResult(), 0);
        EXPECT_EQ(empty.Decode({1, 2, 3}), 0);
    }
}

TEST_F(RgbExpand, ByteThreeOfAnEntryNeverShows) {
    CodecSession session(module_, 2, 1, 8, palette_.data());
    palette_[7] = PaletteEntry{1, 2, 3, 0};
    palette_[8] = PaletteEntry{1, 2, 3, 0xFF};
    ASSERT_EQ(session.Decode({7, 8}), 0);
    EXPECT_EQ(session.Pixel(0, 0), session.Pixel(1, 0));
}

TEST_F(RgbExpand, PaletteIsReadAgainEveryFrame) {
    CodecSession session(module_, 2, 1, 8, palette_.data());
    ASSERT_EQ(session.Decode({9, 9}), 0);
    EXPECT_EQ(session.Pixel(1, 0), Bgr(palette_[9]));
    palette_[9] = PaletteEntry{0x11, 0x22, 0x33, 0};
    ASSERT_EQ(session.Decode({9, 9}), 0);
    EXPECT_EQ(session.Pixel(1, 0), (std::array<std::uint8_t, 3>{0x11, 0x22, 0x33}));
}

TEST_F(RgbExpand, ShortSourceWritesOnlyThePixelsItHolds) {
    CodecSession session(module_, 3, 2, 8, palette_.data(), 0xCD);
    // Four of six index bytes: the bottom row whole, then two pixels of the top row.
    const std::vector<std::uint8_t> frame = {1, 2, 3, 4, 5, 6};
    ASSERT_EQ(session.Decode(frame, 4, 0), 0);
    EXPECT_EQ(session.Pixel(0, 1), Bgr(palette_[1]));
    EXPECT_EQ(session.Pixel(2, 1), Bgr(palette_[3]));
    EXPECT_EQ(session.Pixel(0, 0), Bgr(palette_[4]));
    EXPECT_EQ(session.Pixel(1, 0), (std::array<std::uint8_t, 3>{0xCD, 0xCD, 0xCD}));
    EXPECT_EQ(session.Pixel(2, 0), (std::array<std::uint8_t, 3>{0xCD, 0xCD, 0xCD}));
}

TEST_F(RgbExpand, CompressionOnlyInstanceHasNoPaletteAndWritesNothing) {
    CodecSession session(module_, 2, 1, CodecSession::CompressionOnly{}, 0xCD);
    ASSERT_EQ(session.openResult(), 0);
    EXPECT_EQ(session.Decode({1, 2}), 0);
    EXPECT_EQ(session.picture(), std::vector<std::uint8_t>(6, 0xCD));
    EXPECT_EQ(session.Close(), 0);
}

}  // namespace
}  // namespace dovu::test
