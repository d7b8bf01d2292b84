// SPDX-License-Identifier: BSD-2-Clause
// RLE8 frames decoded through DOVURLE.so, from small hand-made frames.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "rle_test_support.h"
#include "support/codec_session.h"
#include "support/guarded_picture.h"

namespace dovu::test {
namespace {

struct FrameCase {
    const char *name;
    std::uint32_t width;
    std::uint32_t height;
    std::vector<std::uint8_t> frame;
    std::vector<std::string> picture;             // rows from the top
    std::optional<std::uint32_t> sourceLength{};  // default: the whole frame
};

std::ostream &operator<<(std::ostream &out, const FrameCase &c) { return out << c.name; }

class Rle8Frame : public ::testing::TestWithParam<FrameCase> {
protected:
    void SetUp() override { ASSERT_TRUE(module_.ok()) << module_.error(); }
    LoadedModule module_{"DOVURLE", "dovuRLEEntry"};
    std::array<PaletteEntry, 256> palette_ = DistinctPalette();
};

TEST_P(Rle8Frame, Decodes) {
    const FrameCase &c = GetParam();
    CodecSession session(module_, c.width, c.height, 8, palette_.data(), kFill);
    ASSERT_EQ(session.openResult(), 0);
    const std::uint32_t length = c.sourceLength.value_or(static_cast<std::uint32_t>(c.frame.size()));
    // The frame sits in an allocation of exactly `length` bytes where that is
    // all of it, so a read past it shows under AddressSanitizer.
    ASSERT_EQ(session.Decode(c.frame, length, 0), 0);
    EXPECT_EQ(session.picture(), PictureOf(c.picture, palette_.data()));
}

const FrameCase kFrames[] = {
    // Runs, rows and the order of lines.
    {"FirstCodedLineIsTheBottomRow", 4, 3, {4, 1, 0, 0, 4, 2, 0, 0, 4, 3, 0, 1}, {"3333", "2222", "1111"}},
    {"RunPastTheEdgeGoesOnInTheRowAbove", 4, 3, {6, 1, 1, 2, 0, 1}, {"....", "112.", "1111"}},
    {"RunOverSeveralRows", 2, 3, {5, 4}, {"4.", "44", "44"}},
    {"EndOfLineAfterAFullRowMovesUpOneRow", 4, 3, {4, 1, 0, 0, 4, 2, 0, 1}, {"....", "2222", "1111"}},
    {"EndOfLineAtColumnZeroMovesUpOneRow", 2, 3, {0, 0, 2, 1, 0, 1}, {"..", "11", ".."}},
    {"IndexZeroAnd255", 2, 1, {1, 0, 1, 255}, {"0z"}},

    // Pixels are stored in wide words within a run: a run's last pixel sits
    // next to one that must keep its value, or next to the row below, or is
    // the picture's last byte.
    {"LongRunsEndBesideKeptPixels",
     12,
     3,
     {8, 1, 0, 0, 9, 2, 0, 0, 11, 3},
     {"33333333333.", "222222222...", "11111111...."}},
    {"RunsOfManyLengthsEndBesideKeptPixels",
     18,
     7,
     {3, 1, 0, 0, 5, 2, 0, 0, 6, 3, 0, 0, 7, 4, 0, 0, 10, 5, 0, 0, 17, 6, 0, 0, 2, 7},
     {"77................", "66666666666666666.", "5555555555........", "4444444...........", "333333............",
      "22222.............", "111..............."}},
    {"LongRunsFillTheirRowsExactly", 8, 3, {8, 1, 16, 2}, {"22222222", "22222222", "11111111"}},
    {"LongRunPastTheEdgeBesideTheRowBelow", 8, 2, {13, 4}, {"44444...", "44444444"}},
    {"LongAbsoluteRunsEndBesideKeptPixels",
     12,
     2,
     {0, 5, 1, 2, 3, 4, 5, 0, 0, 0, 0, 9, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0},
     {"123456789...", "12345......."}},
    {"LongAbsoluteRunPastTheEdge", 6, 2, {0, 9, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0}, {"789...", "123456"}},

    // Absolute runs and their pad byte.
    {"OddAbsoluteRunTakesItsPadByte", 4, 1, {0, 3, 7, 8, 9, 0xEE, 1, 4}, {"7894"}},
    {"EvenAbsoluteRunHasNoPadByte", 5, 1, {0, 4, 1, 2, 3, 4, 1, 5}, {"12345"}},
    {"AbsoluteRunPastTheEdge", 2, 2, {0, 3, 1, 2, 3, 0}, {"3.", "12"}},

    // Deltas, folded only at the next pixel (c >= width) or end of line (c > width).
    {"DeltaThenRun", 4, 3, {0, 2, 2, 0, 2, 5}, {"....", "....", "..55"}},
    {"DeltaPastTheEdgeThenRun", 4, 3, {0, 2, 6, 0, 2, 9}, {"....", "..99", "...."}},
    {"DeltaToTheEdgeThenRun", 4, 3, {0, 2, 4, 0, 1, 9}, {"....", "9...", "...."}},
    {"DeltaToTheEdgeThenEndOfLine", 4, 3, {0, 2, 4, 0, 0, 0, 2, 9}, {"....", "99..", "...."}},
    {"DeltaTwoWidthsThenEndOfLine", 4, 4, {0, 2, 8, 0, 0, 0, 1, 9}, {"....", "9...", "....", "...."}},
    {"DeltaPastTheEdgeThenEndOfLine", 4, 4, {0, 2, 7, 0, 0, 0, 1, 9}, {"....", "9...", "....", "...."}},
    {"DeltaSeveralWidthsThenRun", 2, 4, {0, 2, 5, 0, 1, 9}, {"..", ".9", "..", ".."}},
    {"DeltaUpThenRun", 3, 3, {0, 2, 1, 1, 1, 6}, {"...", ".6.", "..."}},

    // How a frame ends.
    {"EndOfLineInTheTopRowEndsTheFrame", 2, 2, {2, 1, 0, 0, 2, 2, 0, 0, 2, 3}, {"22", "11"}},
    {"DeltaAboveTheTopEndsTheFrame", 2, 2, {2, 1, 0, 2, 0, 5, 2, 3}, {"..", "11"}},
    {"DeltaFromTheBottomAboveTheTop", 2, 2, {0, 2, 1, 2, 2, 3}, {"..", ".."}},
    {"EndOfBitmapEndsTheFrame", 2, 2, {2, 1, 0, 1, 2, 2}, {"..", "11"}},
    {"BytesUsedUpEndTheFrame", 2, 2, {2, 1, 0, 0, 2, 2}, {"..", "11"}, 4},
    {"EmptySource", 2, 2, {2, 1}, {"..", ".."}, 0},
    {"RunAboveTheTopIsDropped", 2, 2, {6, 3, 2, 4}, {"33", "33"}},
    {"AbsoluteRunAboveTheTopIsDropped", 2, 1, {0, 3, 1, 2, 3, 0, 2, 4}, {"12"}},
    {"RunReachingAboveTheTopAfterADelta", 2, 2, {0, 2, 3, 0, 4, 8}, {".8", ".."}},

    // Ops cut by the end of the source are not carried out.
    {"CutPair", 2, 1, {1, 1, 1}, {"1."}},
    {"CutDelta", 2, 2, {1, 1, 0, 2, 1}, {"..", "1."}},
    {"AbsoluteRunCutInItsIndices", 4, 1, {1, 5, 0, 4, 1, 2, 3}, {"5..."}},
    {"AbsoluteRunCutBeforeItsPadByte", 4, 1, {1, 5, 0, 3, 7, 8, 9}, {"5..."}},
    {"SourceLengthCutsInsideTheBuffer", 4, 1, {0, 3, 7, 8, 9, 0, 1, 4}, {"...."}, 5},
};

INSTANTIATE_TEST_SUITE_P(Cases, Rle8Frame, ::testing::ValuesIn(kFrames),
                         [](const auto &info) { return std::string(info.param.name); });

class Rle8Stream : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(module_.ok()) << module_.error(); }
    LoadedModule module_{"DOVURLE", "dovuRLEEntry"};
    std::array<PaletteEntry, 256> palette_ = DistinctPalette();
};

// The previous picture shows where a frame writes nothing, and a palette
// change shows only in the pixels written after it.
TEST_F(Rle8Stream, PaletteChangeBetweenFramesShowsOnlyInNewPixels) {
    CodecSession session(module_, 3, 2, 8, palette_.data(), kFill);
    ASSERT_EQ(session.Decode({3, 9, 0, 0, 3, 9, 0, 1}), 0);
    const std::vector<std::uint8_t> before = session.picture();
    palette_[9] = PaletteEntry{0x11, 0x22, 0x33, 0x44};
    // Skip to the middle of the top row, paint one pixel, end.
    ASSERT_EQ(session.Decode({0, 2, 1, 1, 1, 9, 0, 1}), 0);
    std::vector<std::uint8_t> expected = before;
    expected[3] = 0x11;
    expected[4] = 0x22;
    expected[5] = 0x33;
    EXPECT_EQ(session.picture(), expected);
}

// Runs are stored in words of several widths, chosen by length: every
// length an op can code, encoded and absolute, is painted once with kept
// pixels on both sides and in the rows above and below, and once ending at
// the right edge of the bottom row, the picture's last byte, with guard
// bytes after it.
TEST_F(Rle8Stream, EveryRunLengthPaintsExactlyItsPixels) {
    constexpr std::uint32_t kWidth = 260;
    const std::string kept(kWidth, '.');
    for (std::uint32_t count = 1; count <= 255; ++count) {
        SCOPED_TRACE(testing::Message() << count << " pixels");
        const auto length = static_cast<std::uint8_t>(count);
        std::string indices;
        std::vector<std::uint8_t> absolute;
        for (std::uint32_t k = 0; k < count; ++k) {
            indices += "123456789abcdef"[k % 15];
            absolute.push_back(static_cast<std::uint8_t>(k % 15 + 1));
        }
        if (count % 2 != 0) absolute.push_back(0);
        const std::string run(count, '9');

        // Up one row, right one column, then the run.
        const std::string middle = "." + run + std::string(kWidth - 1 - count, '.');
        CodecSession encoded(module_, kWidth, 3, 8, palette_.data(), kFill);
        ASSERT_EQ(encoded.Decode({0, 0, 0, 2, 1, 0, length, 9, 0, 1}), 0);
        EXPECT_EQ(encoded.picture(), PictureOf({kept, middle, kept}, palette_.data()));
        // In a picture 4 pixels wider than the run, between guards: right 4
        // columns, the run.
        const std::string keptAbove(count + 4, '.');
        CodecSession atEdge(module_, count + 4, 2, 8, palette_.data(), kFill);
        GuardedPicture edgePicture(std::size_t{count + 4} * 2 * 3, kFill);
        ASSERT_EQ(atEdge.DecodeInto({0, 2, 4, 0, length, 9, 0, 1}, edgePicture.picture(), edgePicture.pictureBytes()),
                  0);
        EXPECT_EQ(edgePicture.Picture(), PictureOf({keptAbove, "...." + run}, palette_.data()));
        EXPECT_EQ(edgePicture.FirstChangedGuardByte(), std::nullopt);
        if (count < 3) continue;  // absolute runs have 3 pixels or more

        std::vector<std::uint8_t> frame{0, 0, 0, 2, 1, 0, 0, length};
        frame.insert(frame.end(), absolute.begin(), absolute.end());
        frame.insert(frame.end(), {0, 1});
        CodecSession literal(module_, kWidth, 3, 8, palette_.data(), kFill);
        ASSERT_EQ(literal.Decode(frame), 0);
        EXPECT_EQ(literal.picture(),
                  PictureOf({kept, "." + indices + std::string(kWidth - 1 - count, '.'), kept}, palette_.data()));
        frame = {0, 2, 4, 0, 0, length};
        frame.insert(frame.end(), absolute.begin(), absolute.end());
        CodecSession literalAtEdge(module_, count + 4, 2, 8, palette_.data(), kFill);
        GuardedPicture literalPicture(std::size_t{count + 4} * 2 * 3, kFill);
        ASSERT_EQ(literalAtEdge.DecodeInto(frame, literalPicture.picture(), literalPicture.pictureBytes()), 0);
        EXPECT_EQ(literalPicture.Picture(), PictureOf({keptAbove, "...." + indices}, palette_.data()));
        EXPECT_EQ(literalPicture.FirstChangedGuardByte(), std::nullopt);
    }
}

TEST_F(Rle8Stream, ByteThreeOfAnEntryNeverShows) {
    palette_[7] = PaletteEntry{1, 2, 3, 0};
    palette_[8] = PaletteEntry{1, 2, 3, 0xFF};
    CodecSession session(module_, 2, 1, 8, palette_.data());
    ASSERT_EQ(session.Decode({1, 7, 1, 8}), 0);
    EXPECT_EQ(session.Pixel(0, 0), session.Pixel(1, 0));
    EXPECT_EQ(session.Pixel(0, 0), (std::array<std::uint8_t, 3>{1, 2, 3}));
}

TEST_F(Rle8Stream, SkippedFrameLeavesThePicture) {
    CodecSession session(module_, 2, 1, 8, palette_.data(), kFill);
    ASSERT_EQ(session.Decode({2, 5}, CODEC_DECOMPRESS_SKIP), 0);
    EXPECT_EQ(session.picture(), PictureOf({".."}, palette_.data()));
}

// Each picture sits between guards of canary bytes: what the frame paints
// is there, and no write lands before the top row (where ops that reach
// above the top would go) or after the bottom row's last pixel, the
// picture's last byte.  Width 0 would fold the column forever; such an
// instance, and one of height 0, writes nothing and every frame still ends.
TEST_F(Rle8Stream, WritesNothingOutsideThePicture) {
    struct Case {
        const char *name;
        std::uint32_t width;
        std::uint32_t height;
        std::vector<std::uint8_t> frame;
        std::vector<std::string> picture;  // rows from the top
    };
    const Case cases[] = {
        {"WidthZero", 0, 5, {0, 2, 200, 0, 5, 1, 0, 0, 0, 3, 1, 2, 3, 0}, {}},
        {"HeightZero", 5, 0, {5, 1, 0, 0, 5, 2}, {}},
        {"RunFillsTheOnlyRow", 12, 1, {12, 5}, {"555555555555"}},
        {"OddAbsoluteRunFillsTheOnlyRow", 5, 1, {0, 5, 1, 2, 3, 4, 5, 0}, {"12345"}},
        {"RunAboveTheTopIsDropped", 2, 2, {6, 3, 2, 4}, {"33", "33"}},
        {"AbsoluteRunAboveTheTopIsDropped", 2, 1, {0, 3, 1, 2, 3, 0, 2, 4}, {"12"}},
        {"DeltaAboveTheTopEndsTheFrame", 2, 2, {2, 1, 0, 2, 0, 5, 2, 3}, {"..", "11"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CodecSession session(module_, c.width, c.height, 8, palette_.data(), kFill);
        ASSERT_EQ(session.openResult(), 0);
        GuardedPicture guarded(std::size_t{c.width} * c.height * 3, kFill);
        ASSERT_EQ(session.DecodeInto(c.frame, guarded.picture(), guarded.pictureBytes()), 0);
        EXPECT_EQ(guarded.Picture(), PictureOf(c.picture, palette_.data()));
        EXPECT_EQ(guarded.FirstChangedGuardByte(), std::nullopt);
    }
}

}  // namespace
}  // namespace dovu::test
