// SPDX-License-Identifier: BSD-2-Clause
// The palettised expander, driven through DOVURGB.so.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "support/codec_session.h"
#include "support/guarded_picture.h"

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

// Each picture sits between guards of canary bytes: the expanded pixels are
// there, and no wide store lands before the top row or after the bottom
// row's last pixel, the picture's last byte.  Pictures of width 0 or height
// 0 write nothing, whatever the source holds.
TEST_F(RgbExpand, WritesNothingOutsideThePicture) {
    struct Case {
        std::uint32_t width;
        std::uint32_t height;
        std::uint32_t sourceBytes;
    };
    for (const Case &c :
         {Case{1, 1, 1}, Case{5, 1, 5}, Case{16, 1, 16}, Case{21, 3, 63}, Case{0, 5, 3}, Case{5, 0, 3}}) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        CodecSession session(module_, c.width, c.height, 8, palette_.data());
        ASSERT_EQ(session.openResult(), 0);
        std::vector<std::uint8_t> frame(c.sourceBytes);
        for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<std::uint8_t>(i * 37 + 1);
        std::vector<std::uint8_t> expected;
        for (std::uint32_t y = 0; y < c.height; ++y) {
            for (std::uint32_t x = 0; x < c.width; ++x) {
                const PaletteEntry &entry = palette_[frame[std::size_t{c.height - 1 - y} * c.width + x]];
                expected.insert(expected.end(), {entry.blue, entry.green, entry.red});
            }
        }
        GuardedPicture guarded(expected.size(), 0xCD);
        ASSERT_EQ(session.DecodeInto(frame, guarded.picture(), guarded.pictureBytes()), 0);
        EXPECT_EQ(guarded.Picture(), expected);
        EXPECT_EQ(guarded.FirstChangedGuardByte(), std::nullopt);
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
