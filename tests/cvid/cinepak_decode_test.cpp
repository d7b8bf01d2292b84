// SPDX-License-Identifier: BSD-2-Clause
// Cinepak frames decoded through DOVUCVID.so: admission, strips and their
// codebooks, codebook chunks, the three vector chunk kinds, painting and
// clipping, and frames that stop early.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <thread>
#include <vector>

#include "cvid/cinepak_frame_builder.h"
#include "support/codec_session.h"

namespace dovu::test {
namespace {

using Pixel = std::array<std::uint8_t, 3>;
constexpr std::uint8_t kFill = 0xCD;
constexpr Pixel kUntouched = {kFill, kFill, kFill};
constexpr Pixel kBlack = {0, 0, 0};

class CinepakDecode : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(module_.ok()) << module_.error(); }

    // Every pixel of the 4x4 block at (x, y) is `pixel`.
    static void ExpectBlock(const CodecSession &session, std::uint32_t x, std::uint32_t y, const Pixel &pixel) {
        for (std::uint32_t row = 0; row < 4; ++row) {
            for (std::uint32_t column = 0; column < 4; ++column) {
                ASSERT_EQ(session.Pixel(x + column, y + row), pixel)
                    << "block (" << x << ", " << y << ") pixel (" << column << ", " << row << ")";
            }
        }
    }

    LoadedModule module_{"DOVUCVID", "dovuCVIDEntry"};
};

void SetLength(Bytes &frame, std::uint32_t length) {
    frame[1] = static_cast<std::uint8_t>(length >> 16);
    frame[2] = static_cast<std::uint8_t>(length >> 8);
    frame[3] = static_cast<std::uint8_t>(length);
}

TEST_F(CinepakDecode, ColourConversionUsesTheTablesOfChromaIndex) {
    CodecSession session(module_, 16, 4, 24, nullptr, kFill);
    ASSERT_EQ(session.openResult(), 0);
    // Chroma 0x00/0x00 is index 128: offsets blue +1, green -1, red +1.
    // U 0x80 is index 0 (blue -226), V 0x7F index 255 (red +179, green -47 with U's part).
    const Bytes frame =
        CinepakFrame()
            .Strip(4, {V1Full({Grey(0, 100, 255, 255), CinepakEntry{{0, 100, 255, 255}, 0x80, 0x7F}}), AllV1({0, 1})})
            .Build();
    ASSERT_EQ(session.Decode(frame), 0);
    EXPECT_EQ(session.Pixel(0, 0), (Pixel{1, 0, 1}));
    EXPECT_EQ(session.Pixel(2, 0), (Pixel{101, 99, 101}));
    EXPECT_EQ(session.Pixel(0, 2), (Pixel{255, 254, 255}));
    EXPECT_EQ(session.Pixel(4, 0), (Pixel{0, 0, 179}));
    EXPECT_EQ(session.Pixel(6, 0), (Pixel{0, 53, 255}));
    EXPECT_EQ(session.Pixel(8, 0), kUntouched);
}

// With the stream-colour bit the same entries convert as the encoders code
// them: blue Y + 2u, green Y - u / 2 - v, red Y + 2v, u and v signed bytes.
TEST_F(CinepakDecode, StreamColourBitConvertsChromaAsTheEncodersCodeIt) {
    CodecSession session(module_, 16, 4, 24, nullptr, kFill, CODEC_OPEN_DECOMPRESS | CODEC_OPEN_STREAM_COLOUR);
    ASSERT_EQ(session.openResult(), 0);
    // u -128, v 127: blue Y - 256, green Y + 64 - 127, red Y + 254.
    // u -43, v 45: blue Y - 86, green Y + 21 - 45, red Y + 90.
    const Bytes frame = CinepakFrame()
                            .Strip(4, {V1Full({Grey(0, 100, 255, 255), CinepakEntry{{0, 100, 255, 255}, 0x80, 0x7F},
                                               CinepakEntry{{120, 120, 120, 120}, 0xD5, 0x2D}}),
                                       AllV1({0, 1, 2})})
                            .Build();
    ASSERT_EQ(session.Decode(frame), 0);
    EXPECT_EQ(session.Pixel(0, 0), (Pixel{0, 0, 0}));
    EXPECT_EQ(session.Pixel(2, 0), (Pixel{100, 100, 100}));
    EXPECT_EQ(session.Pixel(0, 2), (Pixel{255, 255, 255}));
    EXPECT_EQ(session.Pixel(4, 0), (Pixel{0, 0, 254}));
    EXPECT_EQ(session.Pixel(6, 0), (Pixel{0, 37, 255}));
    EXPECT_EQ(session.Pixel(8, 0), (Pixel{34, 96, 210}));
    EXPECT_EQ(session.Pixel(12, 0), kUntouched);
}

// The bit means nothing without the decompression set-up: an instance for
// compression alone still builds no tables and decodes nothing.
TEST_F(CinepakDecode, StreamColourBitWithoutDecompressionBuildsNothing) {
    VideoFormatHeader source{};
    source.width = 4;
    source.height = 4;
    source.colorEncoding = 4;
    VideoFormatHeader destination = source;
    destination.colorEncoding = 8;
    CodecOpenRecord open{CODEC_OPEN_COMPRESS | CODEC_OPEN_STREAM_COLOUR, 0, &source, &destination};
    std::uint32_t handle = 0;
    ASSERT_EQ(module_(&handle, CODEC_OPEN, &open), 0);
    Bytes picture(4 * 4 * 3, kFill);
    const Bytes frame = CinepakFrame().Strip(4, {V1Full({Grey(100)}), AllV1({0})}).Build();
    DecompressRecord record{0,
                            0,
                            static_cast<std::uint32_t>(frame.size()),
                            frame.data(),
                            static_cast<std::uint32_t>(picture.size()),
                            picture.data(),
                            &record};
    EXPECT_EQ(module_(&handle, CODEC_DECOMPRESS, &record), 0);
    EXPECT_EQ(picture, Bytes(4 * 4 * 3, kFill));
    EXPECT_EQ(module_(&handle, CODEC_CLOSE), 0);
}

TEST_F(CinepakDecode, AdmissionMatchesTheLengthFieldWithSourceLength) {
    struct Case {
        bool oddLength;
        int sourceLengthMinusL;
        bool decoded;
    };
    for (const Case &c : {Case{true, 0, true}, Case{true, 1, true}, Case{true, 2, false}, Case{true, -1, false},
                          Case{false, 0, true}, Case{false, 1, false}, Case{false, -1, false}}) {
        SCOPED_TRACE(testing::Message() << "odd " << c.oddLength << " sourceLength L" << c.sourceLengthMinusL);
        CodecSession session(module_, 4, 4, 24, nullptr, kFill);
        Bytes frame = CinepakFrame().Strip(4, {V1Full({Grey(10)}), AllV1({0})}).Build();
        if ((frame.size() % 2 == 1) != c.oddLength) frame.push_back(0);  // padding inside L
        const std::uint32_t length = static_cast<std::uint32_t>(frame.size());
        SetLength(frame, length);
        const std::uint32_t sourceLength = static_cast<std::uint32_t>(static_cast<int>(length) + c.sourceLengthMinusL);
        frame.resize(sourceLength, 0);
        ASSERT_EQ(session.Decode(frame), 0);
        ExpectBlock(session, 0, 0, c.decoded ? GreyPixel(10) : kUntouched);
    }
}

TEST_F(CinepakDecode, SixteenStripsAreRefusedWithoutTouchingCodebooksAndFifteenDecode) {
    CodecSession session(module_, 4, 64, 24, nullptr, kFill);
    auto frameOf = [](int strips) {
        CinepakFrame frame;
        frame.Strip(4, {V1Full({Grey(50)}), AllV1({0})});
        for (int i = 1; i < strips; ++i) frame.Strip(4, {AllV1({0})});
        return frame.Build();
    };
    ASSERT_EQ(session.Decode(frameOf(16)), 0);
    for (std::uint32_t y = 0; y < 64; y += 4) ExpectBlock(session, 0, y, kUntouched);
    // The refused frame loaded nothing: strip 0's entry 0 is still black.
    ASSERT_EQ(session.Decode(CinepakFrame(1).Strip(4, {AllV1({0})}).Build()), 0);
    ExpectBlock(session, 0, 0, kBlack);

    ASSERT_EQ(session.Decode(frameOf(15)), 0);
    for (std::uint32_t y = 0; y < 60; y += 4) ExpectBlock(session, 0, y, GreyPixel(50));
    ExpectBlock(session, 0, 60, kUntouched);

    ASSERT_EQ(session.Decode(CinepakFrame().Build()), 0);  // strip count 0 paints nothing
    ExpectBlock(session, 0, 60, kUntouched);
}

TEST_F(CinepakDecode, StripsInheritCodebooksUnlessFlagBitZeroIsSet) {
    // Three strips, then one, then three that carry no codebook.
    struct Case {
        std::uint8_t lastFlags;
        int strip1;
        int strip2;
    };
    for (const Case &c : {Case{1, 20, 30}, Case{0, 40, 40}}) {
        SCOPED_TRACE(testing::Message() << "flags " << int{c.lastFlags});
        CodecSession session(module_, 4, 12, 24, nullptr, kFill);
        ASSERT_EQ(session.Decode(CinepakFrame()
                                     .Strip(4, {V1Full({Grey(10)}), AllV1({0})})
                                     .Strip(4, {V1Full({Grey(20)}), AllV1({0})})
                                     .Strip(4, {V1Full({Grey(30)}), AllV1({0})})
                                     .Build()),
                  0);
        ASSERT_EQ(session.Decode(CinepakFrame().Strip(4, {V1Full({Grey(40)}), AllV1({0})}).Build()), 0);
        ASSERT_EQ(session.Decode(CinepakFrame(c.lastFlags)
                                     .Strip(4, {AllV1({0})})
                                     .Strip(4, {AllV1({0})})
                                     .Strip(4, {AllV1({0})})
                                     .Build()),
                  0);
        ExpectBlock(session, 0, 0, GreyPixel(40));
        ExpectBlock(session, 0, 4, GreyPixel(c.strip1));
        ExpectBlock(session, 0, 8, GreyPixel(c.strip2));
    }
}

TEST_F(CinepakDecode, InheritedCodebooksAreThoseTheStripAboveEndedWith) {
    CodecSession session(module_, 8, 8, 24, nullptr, kFill);
    // Strip 0 paints with entry 0 as 10, then changes it to 15; strip 1 starts from 15.
    ASSERT_EQ(session.Decode(CinepakFrame()
                                 .Strip(4, {V1Full({Grey(10)}), AllV1({0}), V1Full({Grey(15)}), AllV1({0})})
                                 .Strip(4, {AllV1({0, 0})})
                                 .Build()),
              0);
    ExpectBlock(session, 0, 0, GreyPixel(10));
    ExpectBlock(session, 4, 0, GreyPixel(15));
    ExpectBlock(session, 0, 4, GreyPixel(15));
    ExpectBlock(session, 4, 4, GreyPixel(15));
}

TEST_F(CinepakDecode, SelectiveCodebooksReplaceOnlyTheFlaggedEntries) {
    CodecSession session(module_, 16, 4, 24, nullptr, kFill);
    CinepakChunk onlyEntryZero{0x23, {}, {}};
    onlyEntryZero.AppendWord(0x80000000u).AppendEntry(Grey(99));  // size 14
    // Entries 1 and 31 of the first group, then entry 32 + 1 = 33 in a second.
    CinepakChunk spread{0x23, {}, {}};
    spread.AppendWord(0x40000001u).AppendEntry(Grey(61)).AppendEntry(Grey(62));
    spread.AppendWord(0x40000000u).AppendEntry(Grey(63));
    std::vector<CinepakEntry> base;
    for (int e = 0; e < 34; ++e) base.push_back(Grey(static_cast<std::uint8_t>(e + 1)));
    const Bytes frame =
        CinepakFrame()
            .Strip(4, {CinepakChunk::Codebook(0x22, base), onlyEntryZero, spread, AllV1({0, 1, 31, 33})})
            .Build();
    ASSERT_EQ(session.Decode(frame), 0);
    ExpectBlock(session, 0, 0, GreyPixel(99));
    ExpectBlock(session, 4, 0, GreyPixel(61));
    ExpectBlock(session, 8, 0, GreyPixel(62));
    ExpectBlock(session, 12, 0, GreyPixel(63));

    // The V4 selective kind goes to the V4 store.
    CodecSession v4(module_, 4, 4, 24, nullptr, kFill);
    CinepakChunk selectiveV4{0x21, {}, {}};
    selectiveV4.AppendWord(0x80000000u).AppendEntry(Grey(77));
    CinepakChunk block = Vectors(0x30, {});
    block.AppendWord(0x80000000u).Append({0, 0, 0, 0});
    ASSERT_EQ(v4.Decode(CinepakFrame().Strip(4, {selectiveV4, block}).Build()), 0);
    ExpectBlock(v4, 0, 0, GreyPixel(77));
}

TEST_F(CinepakDecode, FullCodebookWithTrailingBytesIsFollowedAtItsDeclaredEnd) {
    CodecSession session(module_, 8, 4, 24, nullptr, kFill);
    // Size 4 + 6 * 2 + 2: the two spare bytes look like the start of a chunk.
    CinepakChunk codebook = V1Full({Grey(10), Grey(20)});
    codebook.Append({0x32, 0x00});
    ASSERT_EQ(session.Decode(CinepakFrame().Strip(4, {codebook, AllV1({1, 0})}).Build()), 0);
    ExpectBlock(session, 0, 0, GreyPixel(20));
    ExpectBlock(session, 4, 0, GreyPixel(10));
}

TEST_F(CinepakDecode, OversizedCodebooksLandInLaterSamplesOfLowerEntries) {
    CodecSession session(module_, 12, 4, 24, nullptr, kFill);
    // 300 entries: 256..299 put their samples 0..2 into samples 1..3 of 0..43.
    std::vector<CinepakEntry> entries(256, Grey(1, 2, 3, 4));
    entries.resize(300, Grey(101, 102, 103, 104));
    ASSERT_EQ(session
                  .Decode(CinepakFrame().Strip(4, {CinepakChunk::Codebook(0x22, entries), AllV1({0, 43, 44})}).Build()),
              0);
    const auto expectQuarters = [&](std::uint32_t x, std::array<int, 4> luma) {
        for (int k = 0; k < 4; ++k) {
            const std::uint32_t px = x + (k & 1) * 2;
            const std::uint32_t py = (k >> 1) * 2;
            for (std::uint32_t dy = 0; dy < 2; ++dy) {
                for (std::uint32_t dx = 0; dx < 2; ++dx) {
                    EXPECT_EQ(session.Pixel(px + dx, py + dy), GreyPixel(luma[k])) << "x " << x << " sample " << k;
                }
            }
        }
    };
    expectQuarters(0, {1, 101, 102, 103});
    expectQuarters(4, {1, 101, 102, 103});
    expectQuarters(8, {1, 2, 3, 4});

    // 1025 entries: cell c = e + 256 k holds the last entry written there;
    // entry 1000 reaches only cell 1000 (sample 3 of entry 232), 1024 none.
    std::vector<CinepakEntry> many;
    for (int e = 0; e < 1025; ++e) many.push_back(Grey(static_cast<std::uint8_t>(e / 5), 7, 7, 7));
    ASSERT_EQ(session.Decode(CinepakFrame().Strip(4, {CinepakChunk::Codebook(0x22, many), AllV1({232, 0})}).Build()),
              0);
    expectQuarters(0, {232 / 5, 488 / 5, 744 / 5, 1000 / 5});
    expectQuarters(4, {0, 256 / 5, 512 / 5, 768 / 5});
}

TEST_F(CinepakDecode, PassedOverChunksChangeNothingAndAreLeftAtTheirDeclaredEnd) {
    // Each wraps the bytes of a vector chunk that would paint entry 1.
    for (std::uint8_t id : {0x24, 0x25, 0x26, 0x27, 0x12, 0x00, 0x28, 0x33, 0xFF}) {
        SCOPED_TRACE(testing::Message() << "identifier " << int{id});
        CodecSession session(module_, 16, 4, 24, nullptr, kFill);
        const CinepakChunk passedOver{id, {0x32, 0x00, 0x00, 0x06, 0x01, 0x01}, {}};
        ASSERT_EQ(
            session.Decode(CinepakFrame().Strip(4, {V1Full({Grey(10), Grey(20)}), passedOver, AllV1({0, 0})}).Build()),
            0);
        ExpectBlock(session, 0, 0, GreyPixel(10));
        ExpectBlock(session, 4, 0, GreyPixel(10));
        ExpectBlock(session, 8, 0, kUntouched);
    }
}

// Grey codebook chunks (0x24 V4 full, 0x25 V4 selective, 0x26 V1 full,
// 0x27 V1 selective; 4-byte entries Y0 to Y3) load in the stream's colours
// as entries of blue = green = red = Y, into the same stores as the colour
// chunks, whose entries they replace and which replace theirs; the system
// conversion passes them over.  Four blocks side by side paint entries 0 to
// 3 (a V4 block the same entry in each quarter); a Y of -1 is black, and
// the colour entries have zero chroma (Y in the stream's colours,
// GreyPixel(Y) in the system's).
TEST_F(CinepakDecode, GreyCodebooksLoadInTheStreamColoursAndAreOtherwisePassedOver) {
    struct Case {
        const char *name;
        std::vector<CinepakChunk> codebooks;
        bool v4;
        std::array<int, 4> stream;
        std::array<int, 4> system;
    };
    const auto greys = [](std::uint8_t id) {
        return GreyCodebook(id, {{10, 10, 10, 10}, {20, 20, 20, 20}, {30, 30, 30, 30}, {40, 40, 40, 40}});
    };
    const auto selective = [](std::uint8_t id, std::uint32_t word, std::initializer_list<std::uint8_t> ys) {
        CinepakChunk chunk{id, {}, {}};
        chunk.AppendWord(word);
        for (std::uint8_t y : ys) chunk.AppendGreyEntry({y, y, y, y});
        return chunk;
    };
    const std::vector<CinepakEntry> colours = {Grey(50), Grey(60), Grey(70), Grey(80)};
    CinepakChunk colourOverGrey{0x23, {}, {}};
    colourOverGrey.AppendWord(0x2000'0000u).AppendEntry(Grey(99));
    const std::vector<Case> cases = {
        {"V1 full", {greys(0x26)}, false, {10, 20, 30, 40}, {-1, -1, -1, -1}},
        {"V4 full", {greys(0x24)}, true, {10, 20, 30, 40}, {-1, -1, -1, -1}},
        {"V1 selective over colour",
         {CinepakChunk::Codebook(0x22, colours), selective(0x27, 0x5000'0000u, {21, 23})},
         false,
         {50, 21, 70, 23},
         {50, 60, 70, 80}},
        {"V4 selective over colour",
         {CinepakChunk::Codebook(0x20, colours), selective(0x25, 0x5000'0000u, {21, 23})},
         true,
         {50, 21, 70, 23},
         {50, 60, 70, 80}},
        {"colour selective over grey", {greys(0x26), colourOverGrey}, false, {10, 20, 99, 40}, {-1, -1, 99, -1}},
        {"grey V1 beside colour V4",
         {CinepakChunk::Codebook(0x20, colours), greys(0x26)},
         true,
         {50, 60, 70, 80},
         {50, 60, 70, 80}},
        {"grey V4 beside colour V1",
         {CinepakChunk::Codebook(0x22, colours), greys(0x24)},
         false,
         {50, 60, 70, 80},
         {50, 60, 70, 80}},
    };
    CinepakChunk v4Blocks = Vectors(0x30, {});
    v4Blocks.AppendWord(0xF000'0000u).Append({0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3});
    for (const Case &c : cases) {
        for (const bool stream : {true, false}) {
            SCOPED_TRACE(testing::Message() << c.name << ", " << (stream ? "stream" : "system") << " colour");
            CodecSession session(module_, 16, 4, 24, nullptr, kFill,
                                 CODEC_OPEN_DECOMPRESS | (stream ? CODEC_OPEN_STREAM_COLOUR : 0));
            std::vector<CinepakChunk> chunks = c.codebooks;
            chunks.push_back(c.v4 ? v4Blocks : AllV1({0, 1, 2, 3}));
            ASSERT_EQ(session.Decode(CinepakFrame().Strip(4, chunks).Build()), 0);
            for (std::uint32_t block = 0; block < 4; ++block) {
                const int y = (stream ? c.stream : c.system)[block];
                const auto level = static_cast<std::uint8_t>(y);
                ExpectBlock(session, 4 * block, 0, y < 0 ? kBlack : stream ? Pixel{level, level, level} : GreyPixel(y));
            }
        }
    }
    // A grey entry's samples Y0 to Y3 are its top-left, top-right,
    // bottom-left and bottom-right pixels.
    CodecSession session(module_, 4, 4, 24, nullptr, kFill, CODEC_OPEN_DECOMPRESS | CODEC_OPEN_STREAM_COLOUR);
    ASSERT_EQ(session.Decode(CinepakFrame().Strip(4, {GreyCodebook(0x26, {{1, 2, 3, 4}}), AllV1({0})}).Build()), 0);
    EXPECT_EQ(session.Pixel(1, 1), (Pixel{1, 1, 1}));
    EXPECT_EQ(session.Pixel(2, 1), (Pixel{2, 2, 2}));
    EXPECT_EQ(session.Pixel(1, 2), (Pixel{3, 3, 3}));
    EXPECT_EQ(session.Pixel(3, 3), (Pixel{4, 4, 4}));
}

TEST_F(CinepakDecode, BlocksGoLeftToRightThenDownByFourRows) {
    CodecSession session(module_, 16, 8, 24, nullptr, kFill);
    std::vector<CinepakEntry> entries;
    for (int e = 0; e < 8; ++e) entries.push_back(Grey(static_cast<std::uint8_t>(10 * (e + 1))));
    ASSERT_EQ(session.Decode(CinepakFrame()
                                 .Strip(8, {CinepakChunk::Codebook(0x22, entries), AllV1({0, 1, 2, 3, 4, 5, 6, 7})})
                                 .Build()),
              0);
    for (int k = 0; k < 8; ++k) ExpectBlock(session, 4 * (k % 4), 4 * (k / 4), GreyPixel(10 * (k + 1)));
}

TEST_F(CinepakDecode, BlockLayoutsOfV1AndV4) {
    CodecSession session(module_, 8, 4, 24, nullptr, kFill);
    CinepakChunk blocks = Vectors(0x30, {});
    blocks.AppendWord(0x40000000u).Append({0}).Append({0, 1, 2, 3});  // a V1 block, then a V4 block
    ASSERT_EQ(session.Decode(CinepakFrame()
                                 .Strip(4, {V1Full({Grey(10, 20, 30, 40)}),
                                            V4Full({Grey(1, 2, 3, 4), Grey(5, 6, 7, 8), Grey(9, 11, 12, 13),
                                                    Grey(14, 15, 16, 17)}),
                                            blocks})
                                 .Build()),
              0);
    const int v1[4][4] = {{10, 10, 20, 20}, {10, 10, 20, 20}, {30, 30, 40, 40}, {30, 30, 40, 40}};
    const int v4[4][4] = {{1, 2, 5, 6}, {3, 4, 7, 8}, {9, 11, 14, 15}, {12, 13, 16, 17}};
    for (std::uint32_t row = 0; row < 4; ++row) {
        for (std::uint32_t column = 0; column < 4; ++column) {
            EXPECT_EQ(session.Pixel(column, row), GreyPixel(v1[row][column]));
            EXPECT_EQ(session.Pixel(4 + column, row), GreyPixel(v4[row][column]));
        }
    }
}

// Two rows of V4 blocks: a block painted right after another overwrites
// nothing of it, and the last block of a row touches nothing of the next.
TEST_F(CinepakDecode, RowsOfV4BlocksKeepEachBlocksOwnPixels) {
    CodecSession session(module_, 8, 8, 24, nullptr, kFill);
    std::vector<CinepakEntry> entries;
    for (int e = 0; e < 16; ++e) {
        const auto base = static_cast<std::uint8_t>(10 * e + 5);
        entries.push_back(Grey(base, base + 1, base + 2, base + 3));
    }
    CinepakChunk blocks = Vectors(0x30, {});
    blocks.AppendWord(0xF0000000u);  // four V4 blocks
    for (std::uint8_t e = 0; e < 16; ++e) blocks.Append({e});
    ASSERT_EQ(session.Decode(CinepakFrame().Strip(8, {CinepakChunk::Codebook(0x20, entries), blocks}).Build()), 0);
    for (std::uint32_t y = 0; y < 8; ++y) {
        for (std::uint32_t x = 0; x < 8; ++x) {
            // Block (x / 4, y / 4), its quarter, then the sample inside the quarter.
            const int block = static_cast<int>((y / 4) * 2 + x / 4);
            const int quarter = static_cast<int>(((y % 4) / 2) * 2 + (x % 4) / 2);
            const int sample = static_cast<int>((y % 2) * 2 + x % 2);
            ASSERT_EQ(session.Pixel(x, y), GreyPixel(10 * (4 * block + quarter) + 5 + sample)) << x << "," << y;
        }
    }
}

TEST_F(CinepakDecode, AllCodedChunkReadsFourIndexBytesPerSetBitAndOnePerClearBit) {
    for (std::uint32_t word : {0xFFFFFFFFu, 0x00000000u}) {
        SCOPED_TRACE(word);
        CodecSession session(module_, 8, 4, 24, nullptr, kFill);
        CinepakChunk blocks = Vectors(0x30, {});
        blocks.AppendWord(word).Append({1, 1, 1, 1, 2, 2, 2, 2});
        ASSERT_EQ(session.Decode(CinepakFrame()
                                     .Strip(4, {V4Full({Grey(10), Grey(20), Grey(30)}),
                                                V1Full({Grey(40), Grey(50), Grey(60)}), blocks})
                                     .Build()),
                  0);
        ExpectBlock(session, 0, 0, GreyPixel(word ? 20 : 50));
        ExpectBlock(session, 4, 0, GreyPixel(word ? 30 : 50));
    }
}

TEST_F(CinepakDecode, SkippableChunkTakesTheKindBitFromTheNextFlagWord) {
    CodecSession session(module_, 128, 8, 24, nullptr, kFill);
    CinepakChunk blocks = Vectors(0x31, {});
    // Blocks 0..30 left; block 31 coded, its kind (V4) the next word's top
    // bit; block 32 coded as V1 by that word's next two bits; 33 on left.
    blocks.AppendWord(0x00000001u).AppendWord(0xC0000000u).Append({1, 1, 1, 1}).Append({2});
    ASSERT_EQ(session.Decode(CinepakFrame()
                                 .Strip(8,
                                        {V4Full({Grey(10), Grey(20)}), V1Full({Grey(40), Grey(50), Grey(60)}), blocks})
                                 .Build()),
              0);
    for (std::uint32_t x = 0; x < 124; x += 4) ExpectBlock(session, x, 0, kUntouched);
    ExpectBlock(session, 124, 0, GreyPixel(20));
    ExpectBlock(session, 0, 4, GreyPixel(60));
    for (std::uint32_t x = 4; x < 128; x += 4) ExpectBlock(session, x, 4, kUntouched);
}

TEST_F(CinepakDecode, PayloadCountersLetVectorChunksReadOnInsideTheFrame) {
    std::vector<CinepakEntry> v4;
    for (int e = 0; e < 19; ++e) v4.push_back(Grey(static_cast<std::uint8_t>(100 + e)));
    const CinepakChunk codebooks = CinepakChunk::Codebook(0x20, v4);
    const CinepakChunk follower{0x12, {0x01, 0x02, 0x02, 0x02}, {}};  // header bytes 12 00 00 08

    // A 0x30 chunk of a lone flag word: its V4 block takes the next chunk's
    // header bytes as indices, its V1 block that chunk's first payload byte;
    // the next chunk is still read at the declared end (and passed over).
    {
        CodecSession session(module_, 8, 4, 24, nullptr, kFill);
        CinepakChunk blocks = Vectors(0x30, {});
        blocks.AppendWord(0x80000000u);
        ASSERT_EQ(session.Decode(
                      CinepakFrame().Strip(4, {codebooks, V1Full({Grey(40), Grey(50)}), blocks, follower}).Build()),
                  0);
        EXPECT_EQ(session.Pixel(0, 0), GreyPixel(100 + 0x12));
        EXPECT_EQ(session.Pixel(2, 0), GreyPixel(100));
        EXPECT_EQ(session.Pixel(2, 2), GreyPixel(100 + 8));
        ExpectBlock(session, 4, 0, GreyPixel(50));
    }

    // 0x31: a coded bit that is its word's last bit fetches a new word only
    // while the count is not below 0.  With 8 payload bytes the count is 0
    // there, so the next chunk's header is read as that word (kind V1) and
    // its payload byte 1 paints block 30; with 7 it is -1 and the chunk ends.
    for (std::uint32_t payloadBytes : {7u, 8u}) {
        SCOPED_TRACE(payloadBytes);
        CodecSession session(module_, 128, 4, 24, nullptr, kFill);
        CinepakChunk blocks{0x31, {}, 4 + payloadBytes};
        blocks.AppendWord(0xC0000001u).Append({1, 1, 1});
        if (payloadBytes == 8) blocks.Append({1});
        ASSERT_EQ(session.Decode(CinepakFrame()
                                     .Strip(4, {codebooks, V1Full({Grey(40), Grey(50), Grey(60)}), blocks, follower})
                                     .Build()),
                  0);
        EXPECT_EQ(session.Pixel(0, 0), GreyPixel(101));
        ExpectBlock(session, 4, 0, kUntouched);
        ExpectBlock(session, 116, 0, kUntouched);
        ExpectBlock(session, 120, 0, payloadBytes == 8 ? GreyPixel(50) : kUntouched);
        ExpectBlock(session, 124, 0, kUntouched);
    }
}

TEST_F(CinepakDecode, StripHeightsThatAreNotMultiplesOfFourKeepTheBlockGrid) {
    CodecSession session(module_, 4, 16, 24, nullptr, kFill);
    ASSERT_EQ(session.Decode(CinepakFrame()
                                 .Strip(6, {V1Full({Grey(10)}), AllV1({0, 0, 0})})   // block rows 0 and 4
                                 .Strip(10, {V1Full({Grey(20)}), AllV1({0, 0, 0})})  // block rows 8 and 12
                                 .Build()),
              0);
    ExpectBlock(session, 0, 0, GreyPixel(10));
    ExpectBlock(session, 0, 4, GreyPixel(10));
    ExpectBlock(session, 0, 8, GreyPixel(20));
    ExpectBlock(session, 0, 12, GreyPixel(20));
}

TEST_F(CinepakDecode, VectorChunksOfAStripContinueWhereTheLastStopped) {
    CodecSession session(module_, 16, 8, 24, nullptr, kFill);
    // The third vector chunk comes after the strip's area is complete.
    ASSERT_EQ(session.Decode(CinepakFrame()
                                 .Strip(4, {V1Full({Grey(10), Grey(20)}), AllV1({0, 0}), AllV1({1, 1}), AllV1({0})})
                                 .Build()),
              0);
    ExpectBlock(session, 0, 0, GreyPixel(10));
    ExpectBlock(session, 4, 0, GreyPixel(10));
    ExpectBlock(session, 8, 0, GreyPixel(20));
    ExpectBlock(session, 12, 0, GreyPixel(20));
    ExpectBlock(session, 0, 4, kUntouched);
}

TEST_F(CinepakDecode, AStripThatEndsEarlyLeavesTheNextStripInTheSameRow) {
    CodecSession session(module_, 16, 8, 24, nullptr, kFill);
    ASSERT_EQ(session.Decode(CinepakFrame()
                                 .Strip(4, {V1Full({Grey(10), Grey(20)}), AllV1({0, 0})})
                                 .Strip(4, {AllV1({1, 1, 1, 1})})
                                 .Build()),
              0);
    for (std::uint32_t x = 0; x < 16; x += 4) ExpectBlock(session, x, 0, GreyPixel(20));
    for (std::uint32_t x = 0; x < 16; x += 4) ExpectBlock(session, x, 4, kUntouched);
}

TEST_F(CinepakDecode, BlocksAreClippedAtTheRightAndBottomEdges) {
    // 6 x 6 with a strip of 8 rows: four blocks, three of them cut.
    for (bool v4 : {false, true}) {
        SCOPED_TRACE(v4 ? "V4" : "V1");
        CodecSession session(module_, 6, 6, 24, nullptr, kFill);
        CinepakChunk blocks = Vectors(0x30, {});
        blocks.AppendWord(v4 ? 0xF0000000u : 0u);
        for (int b = 0; b < 4; ++b) {
            if (v4)
                blocks.Append({0, 0, 0, 0});
            else
                blocks.Append({0});
        }
        ASSERT_EQ(session.Decode(CinepakFrame()
                                     .Strip(8, {V4Full({Grey(10, 20, 30, 40)}), V1Full({Grey(10, 20, 30, 40)}), blocks})
                                     .Build()),
                  0);
        const int luma[4] = {10, 20, 30, 40};
        for (std::uint32_t y = 0; y < 6; ++y) {
            for (std::uint32_t x = 0; x < 6; ++x) {
                const int sample = v4 ? (x % 2) + 2 * (y % 2) : (x % 4 >= 2) + 2 * (y % 4 >= 2);
                EXPECT_EQ(session.Pixel(x, y), GreyPixel(luma[sample])) << x << ", " << y;
            }
        }
    }
}

TEST_F(CinepakDecode, TruncatedFramesStopWhereTheNextPieceIsNotWhole) {
    // One strip: a V1 codebook of two entries (16 bytes), then four V1 index
    // bytes and one V4 block.  The frame is cut at `keep` bytes, its length
    // field saying the same.
    CinepakChunk blocks = Vectors(0x30, {});
    blocks.AppendWord(0x80000000u).Append({0, 0, 0, 0});
    const Bytes whole =
        CinepakFrame().Strip(4, {V1Full({Grey(10), Grey(20)}), AllV1({1, 1, 1}), V4Full({Grey(30)}), blocks}).Build();
    struct Case {
        std::uint32_t keep;
        int blocksPainted;
    };
    const std::uint32_t indices = 10 + 12 + 16 + 4;  // first index byte of the V1 chunk
    for (const Case &c : {Case{9, 0}, Case{15, 0}, Case{10 + 12 + 3, 0}, Case{10 + 12 + 15, 0}, Case{indices, 0},
                          Case{indices + 1, 1}, Case{indices + 2, 2}, Case{indices + 3, 3}}) {
        SCOPED_TRACE(c.keep);
        CodecSession session(module_, 16, 4, 24, nullptr, kFill);
        Bytes frame(whole.begin(), whole.begin() + c.keep);
        if (frame.size() >= 4) SetLength(frame, c.keep);
        ASSERT_EQ(session.Decode(frame), 0);
        for (int b = 0; b < 4; ++b) ExpectBlock(session, 4 * b, 0, b < c.blocksPainted ? GreyPixel(20) : kUntouched);
    }
    // Whole, the V4 block paints the fourth block; when its index bytes
    // straddle the end it is not painted.
    for (std::uint32_t cut : {0u, 1u}) {
        CodecSession session(module_, 16, 4, 24, nullptr, kFill);
        Bytes frame(whole.begin(), whole.end() - cut);
        SetLength(frame, static_cast<std::uint32_t>(frame.size()));
        ASSERT_EQ(session.Decode(frame), 0);
        for (int b = 0; b < 3; ++b) ExpectBlock(session, 4 * b, 0, GreyPixel(20));
        ExpectBlock(session, 12, 0, cut == 0 ? GreyPixel(30) : kUntouched);
    }
}

// A damaged frame of two strips holds only strip 0: a V1 codebook chunk
// whose one entry is not black, then an ending of the case's kind.  A later
// frame with flag bit 0 set paints strip 1 from its own codebooks, which
// hold strip 0's entry only when the damaged frame gave strip 1 its copy:
// an end declared past the frame's length moves the cursor without a read;
// an entry, a chunk header or a chunk size below 4 that the walk would read
// stops the frame at once.
TEST_F(CinepakDecode, StripInheritsWhenTheLastChunkEndsPastTheFrameLength) {
    struct Case {
        const char *name;
        std::optional<std::uint32_t> codebookSize;  // the codebook chunk's size field
        Bytes tail;                                 // bytes of strip 0 after that chunk
        bool inherited;
    };
    const std::uint32_t exact = 4 + 6;
    for (const Case &c : {Case{"end 1 byte past the length", exact + 1, {}, true},
                          Case{"end 5 bytes past, less than an entry", exact + 5, {}, true},
                          Case{"next entry announced past the length", exact + 6, {}, false},
                          Case{"next chunk header cut", {}, {0x32, 0x00}, false},
                          Case{"next chunk size 3", {}, {0x32, 0x00, 0x00, 0x03}, false}}) {
        SCOPED_TRACE(c.name);
        CodecSession session(module_, 4, 8, 24, nullptr, kFill);
        CinepakChunk codebook = V1Full({Grey(90)});
        codebook.size = c.codebookSize;
        Bytes damaged = CinepakFrame().Strip(4, {codebook}).StripCount(2).Build();
        if (!c.tail.empty()) {
            damaged.insert(damaged.end(), c.tail.begin(), c.tail.end());
            // The strip size counts the tail, so the walk goes on to read it.
            const std::uint32_t stripSize = static_cast<std::uint32_t>(damaged.size() - 10);
            damaged[12] = static_cast<std::uint8_t>(stripSize >> 8);
            damaged[13] = static_cast<std::uint8_t>(stripSize);
            SetLength(damaged, static_cast<std::uint32_t>(damaged.size()));
        }
        ASSERT_EQ(session.Decode(damaged), 0);
        ASSERT_EQ(session.Decode(CinepakFrame(1).Strip(4, {AllV1({0})}).Strip(4, {AllV1({0})}).Build()), 0);
        ExpectBlock(session, 0, 0, GreyPixel(90));
        ExpectBlock(session, 0, 4, c.inherited ? GreyPixel(90) : kBlack);
    }
}

// The case as it was found: frame A's one strip (of height 0) holds a V1
// codebook chunk that announces 1,025 entries, of which the frame holds the
// first 1,024, all grey 100; frame B (flag bit 0 set) paints pixel (0, 0)
// from strip 1's own V1 entry 0.  Entry 1,024 is cut, so frame A stops
// before strip 1 takes its copy, and the entry paints black in either
// conversion.
TEST_F(CinepakDecode, FullCodebookCutAtEntry1024StopsTheFrame) {
    Bytes frameA = {0x00, 0x00, 0x18, 0x1A, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02,        // 6,170 bytes, 2 strips
                    0x10, 0x00, 0x18, 0x10, 0,    0,    0,    0,    0,    0,    0, 0,  // strip 0, height 0
                    0x22, 0x00, 0x18, 0x0A};                                           // V1 full, 1,025 entries
    for (int e = 0; e < 1024; ++e) frameA.insert(frameA.end(), {0x64, 0x64, 0x64, 0x64, 0x00, 0x00});
    ASSERT_EQ(frameA.size(), 6170u);
    const Bytes frameB = {0x01, 0x00, 0x00, 0x27, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02,        // 39 bytes, 2 strips
                          0x10, 0x00, 0x00, 0x0C, 0,    0,    0,    0,    0,    0,    0, 0,  // strip 0, height 0
                          0x10, 0x00, 0x00, 0x11, 0,    0,    0,    0,    0x00, 0x04, 0, 0,  // strip 1, height 4
                          0x32, 0x00, 0x00, 0x05, 0x00};                                     // one V1 block, entry 0
    for (std::uint32_t flags : {CODEC_OPEN_DECOMPRESS, CODEC_OPEN_DECOMPRESS | CODEC_OPEN_STREAM_COLOUR}) {
        SCOPED_TRACE(testing::Message() << "open flags " << flags);
        CodecSession session(module_, 4, 4, 24, nullptr, kFill, flags);
        ASSERT_EQ(session.Decode(frameA), 0);
        ASSERT_EQ(session.Decode(frameB), 0);
        ExpectBlock(session, 0, 0, kBlack);
    }
}

// A codebook chunk of grey 100 entries (colour entries with zero chroma,
// or grey ones in the stream's colours) that announces more than 1,024 and
// is cut by the frame's end at entry `present` (`partial` bytes into it,
// less than an entry) stops the frame there: every entry of a chunk is read, though
// from 1,024 up they write nothing.  The damaged frame holds strip 0 only,
// so strip 1 takes no copy of strip 0's codebooks, and a later frame with
// flag bit 0 set paints strip 1's entry 0 black.  A chunk the frame holds
// whole does not stop it: strip 1 takes its copy.
TEST_F(CinepakDecode, CodebookChunkCutFromEntry1024OnStopsTheFrame) {
    struct Kind {
        const char *name;
        std::uint8_t id;
        bool v4;
        bool selective;
        bool grey = false;  // 4-byte entries, loaded in the stream's colours alone
    };
    struct Count {
        std::uint32_t announced;
        std::uint32_t present;
        std::uint32_t partial;
    };
    const auto chunkOf = [](const Kind &kind, std::uint32_t announced) {
        CinepakChunk chunk{kind.id, {}, {}};
        for (std::uint32_t e = 0; e < announced; ++e) {
            // A selective chunk's groups announce every entry: all bits set,
            // the last group's top ones.
            const std::uint32_t group = std::min(announced - e, 32u);
            if (kind.selective && e % 32 == 0) chunk.AppendWord(group == 32 ? 0xFFFF'FFFFu : ~(0xFFFF'FFFFu >> group));
            if (kind.grey) {
                chunk.AppendGreyEntry({100, 100, 100, 100});
            } else {
                chunk.AppendEntry(Grey(100));
            }
        }
        return chunk;
    };
    const auto paintEntryZero = [](bool v4) {
        if (!v4) return AllV1({0});
        CinepakChunk block = Vectors(0x30, {});
        block.AppendWord(0x8000'0000u).Append({0, 0, 0, 0});
        return block;
    };
    for (const Kind &kind :
         {Kind{"V1 full", 0x22, false, false}, Kind{"V4 full", 0x20, true, false},
          Kind{"V1 selective", 0x23, false, true}, Kind{"V4 selective", 0x21, true, true},
          Kind{"V1 grey full", 0x26, false, false, true}, Kind{"V4 grey full", 0x24, true, false, true},
          Kind{"V1 grey selective", 0x27, false, true, true}, Kind{"V4 grey selective", 0x25, true, true, true}}) {
        for (const Count &count :
             {Count{1025, 1024, 0}, Count{1100, 1050, 3}, Count{2000, 1999, 5}, Count{1025, 1025, 0}}) {
            for (const bool stream : {false, true}) {
                SCOPED_TRACE(testing::Message() << kind.name << ", " << count.announced << " announced, "
                                                << count.present << " present and " << count.partial << " bytes, "
                                                << (stream ? "stream" : "system") << " colour");
                const bool cut = count.present < count.announced;
                Bytes damaged = CinepakFrame().Strip(4, {chunkOf(kind, count.announced)}).StripCount(2).Build();
                if (cut) {
                    const std::uint32_t entryBytes = kind.grey ? 4 : 6;
                    const std::uint32_t flagWords = kind.selective ? count.present / 32 + 1 : 0;
                    damaged.resize(10 + 12 + 4 + 4 * flagWords + entryBytes * count.present +
                                   count.partial % entryBytes);
                    SetLength(damaged, static_cast<std::uint32_t>(damaged.size()));
                }
                CodecSession session(module_, 4, 8, 24, nullptr, kFill,
                                     CODEC_OPEN_DECOMPRESS | (stream ? CODEC_OPEN_STREAM_COLOUR : 0));
                ASSERT_EQ(session.Decode(damaged), 0);
                ASSERT_EQ(session.Decode(CinepakFrame(1)
                                             .Strip(4, {paintEntryZero(kind.v4)})
                                             .Strip(4, {paintEntryZero(kind.v4)})
                                             .Build()),
                          0);
                // The system conversion passes a grey chunk over by its
                // size, which reads nothing: the frame goes on, and strip 1
                // takes its copy of the black codebooks.
                if (kind.grey && !stream) {
                    ExpectBlock(session, 0, 0, kBlack);
                    ExpectBlock(session, 0, 4, kBlack);
                    continue;
                }
                const Pixel loaded = stream ? Pixel{100, 100, 100} : GreyPixel(100);
                ExpectBlock(session, 0, 0, loaded);
                ExpectBlock(session, 0, 4, cut ? kBlack : loaded);
            }
        }
    }
}

TEST_F(CinepakDecode, ChunkSizeBelowFourStopsTheFrame) {
    for (std::uint32_t size : {0u, 1u, 3u}) {
        SCOPED_TRACE(size);
        CodecSession session(module_, 8, 8, 24, nullptr, kFill);
        const CinepakChunk broken{0x32, {}, size};
        ASSERT_EQ(session.Decode(CinepakFrame()
                                     .Strip(4, {V1Full({Grey(10)}), AllV1({0}), broken, AllV1({0})})
                                     .Strip(4, {AllV1({0, 0})})
                                     .Build()),
                  0);
        ExpectBlock(session, 0, 0, GreyPixel(10));
        ExpectBlock(session, 4, 0, kUntouched);
        ExpectBlock(session, 0, 4, kUntouched);
    }
}

TEST_F(CinepakDecode, StripSizeBelowTwelveReadsNoChunk) {
    CodecSession session(module_, 4, 8, 24, nullptr, kFill);
    CinepakStrip empty{4, {}, 3u};
    ASSERT_EQ(session.Decode(CinepakFrame().Strip(empty).Strip(4, {V1Full({Grey(10)}), AllV1({0, 0})}).Build()), 0);
    ExpectBlock(session, 0, 0, GreyPixel(10));
    ExpectBlock(session, 0, 4, GreyPixel(10));
}

TEST_F(CinepakDecode, StripAndChunkSizesAreTwentyFourBits) {
    // Strip 0 is 70,032 bytes and its vector chunk 70,004: only the 24-bit
    // size finds strip 1.  The vector chunk paints two blocks and stops at
    // the strip bottom; the rest of its payload is passed over.
    CinepakChunk big{0x32, Bytes(70000, 0), {}};
    const Bytes frame = CinepakFrame().Strip(4, {V1Full({Grey(10), Grey(20)}), big}).Strip(4, {AllV1({1, 1})}).Build();
    ASSERT_GT(frame.size(), 70032u);
    CodecSession session(module_, 8, 8, 24, nullptr, kFill);
    ASSERT_EQ(session.Decode(frame), 0);
    ExpectBlock(session, 0, 0, GreyPixel(10));
    ExpectBlock(session, 4, 0, GreyPixel(10));
    ExpectBlock(session, 0, 4, GreyPixel(20));
    ExpectBlock(session, 4, 4, GreyPixel(20));
}

TEST_F(CinepakDecode, SkippedFramesLoseTheirCodebookUpdates) {
    CodecSession session(module_, 4, 4, 24, nullptr, kFill);
    ASSERT_EQ(session.Decode(CinepakFrame().Strip(4, {V1Full({Grey(10)}), AllV1({0})}).Build(), CODEC_DECOMPRESS_SKIP),
              0);
    ExpectBlock(session, 0, 0, kUntouched);
    ASSERT_EQ(session.Decode(CinepakFrame().Strip(4, {AllV1({0})}).Build()), 0);
    ExpectBlock(session, 0, 0, kBlack);
}

TEST_F(CinepakDecode, FramesTheCallCannotTakeChangeNoCodebook) {
    VideoFormatHeader source{};
    source.width = 4;
    source.height = 4;
    source.bitCount = 24;
    source.colorEncoding = 4;
    VideoFormatHeader destination = source;
    destination.colorEncoding = 8;
    const Bytes loads = CinepakFrame().Strip(4, {V1Full({Grey(10)}), AllV1({0})}).Build();
    const Bytes paints = CinepakFrame().Strip(4, {AllV1({0})}).Build();
    auto decode = [&](std::uint32_t handle, const Bytes &frame, std::vector<std::uint8_t> &picture,
                      std::uint32_t destinationLength) {
        DecompressRecord record{
            0, 0, static_cast<std::uint32_t>(frame.size()), frame.data(), destinationLength, picture.data(), &record};
        return module_(&handle, CODEC_DECOMPRESS, &record);
    };

    // An instance opened for compression only has no tables: nothing is written.
    std::uint32_t handle = 0;
    CodecOpenRecord compressOnly{CODEC_OPEN_COMPRESS, 0, &source, &destination};
    ASSERT_EQ(module_(&handle, CODEC_OPEN, &compressOnly), 0);
    std::vector<std::uint8_t> picture(48, kFill);
    EXPECT_EQ(decode(handle, loads, picture, 48), 0);
    EXPECT_EQ(picture, std::vector<std::uint8_t>(48, kFill));
    ASSERT_EQ(module_(&handle, CODEC_CLOSE), 0);

    // A destination one byte short of the picture: no pixel, no codebook.
    CodecOpenRecord decompress{CODEC_OPEN_DECOMPRESS, 0, &source, nullptr};
    ASSERT_EQ(module_(&handle, CODEC_OPEN, &decompress), 0);
    EXPECT_EQ(decode(handle, loads, picture, 47), 0);
    EXPECT_EQ(picture, std::vector<std::uint8_t>(48, kFill));
    EXPECT_EQ(decode(handle, paints, picture, 48), 0);
    EXPECT_EQ(picture, std::vector<std::uint8_t>(48, 0));
    ASSERT_EQ(module_(&handle, CODEC_CLOSE), 0);
}

TEST_F(CinepakDecode, OpenAcceptsOnlyTwentyFourBits) {
    for (std::uint16_t bitCount : {8, 16, 32}) {
        CodecSession session(module_, 4, 4, bitCount);
        EXPECT_EQ(session.openResult(), CODEC_REFUSED) << bitCount;
    }
    CodecSession session(module_, 4, 4, 24);
    EXPECT_EQ(session.openResult(), 0);
    EXPECT_EQ(session.handle(), 1u);
}

TEST_F(CinepakDecode, ConcurrentInstancesDecodeIndependently) {
    // Each instance has its own tables and stores: threads decoding
    // different streams at once get what each gets alone.
    auto stream = [](std::uint8_t base) {
        std::vector<Bytes> frames;
        for (int n = 0; n < 8; ++n) {
            const std::uint8_t y = static_cast<std::uint8_t>(base + 10 * n);
            frames.push_back(CinepakFrame(n % 2)
                                 .Strip(4, {V1Full({Grey(y), Grey(y + 1, 0, 0, 9)}), AllV1({0, 1, 0, 1})})
                                 .Strip(4, {V4Full({Grey(y + 5)}),
                                            Vectors(0x30, {0xAA, 0xAA, 0xAA, 0xAA, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1})})
                                 .Build());
        }
        return frames;
    };
    auto decodeAll = [&](const std::vector<Bytes> &frames, int rounds) {
        CodecSession session(module_, 16, 8, 24, nullptr, kFill);
        for (int round = 0; round < rounds; ++round) {
            for (const Bytes &frame : frames) session.Decode(frame);
        }
        return session.picture();
    };
    const std::vector<Bytes> first = stream(20);
    const std::vector<Bytes> second = stream(120);
    const std::vector<std::uint8_t> firstAlone = decodeAll(first, 1);
    const std::vector<std::uint8_t> secondAlone = decodeAll(second, 1);
    ASSERT_NE(firstAlone, secondAlone);
    std::vector<std::uint8_t> firstTogether;
    std::vector<std::uint8_t> secondTogether;
    std::thread one([&] { firstTogether = decodeAll(first, 200); });
    std::thread two([&] { secondTogether = decodeAll(second, 200); });
    one.join();
    two.join();
    EXPECT_EQ(firstTogether, firstAlone);
    EXPECT_EQ(secondTogether, secondAlone);
}

}  // namespace
}  // namespace dovu::test
