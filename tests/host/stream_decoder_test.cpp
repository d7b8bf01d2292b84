// SPDX-License-Identifier: BSD-2-Clause
// The player's driver: what it hands a module, its palette, and how it
// brings uncompressed rows into the expander's order.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "media/avi/avi_input.h"
#include "platform/four_character_code.h"
#include "playback/stream_decoder.h"
#include "support/loaded_module.h"

namespace dovu::test {
namespace {

using host::AviVideoFormat;
using host::StreamDecoder;
using host::VideoStreamFormat;

// A stand-in module that records every call, as a test double for the
// records the driver passes.
struct Recorded {
    std::uint32_t message;
    VideoFormatHeader header;
    const PaletteEntry *palette;
    DecompressRecord record;
    std::vector<std::uint8_t> source;
};
std::vector<Recorded> calls;
std::int32_t openAnswer = 0;

std::int32_t RecordingProcedure(std::uint32_t *handle, std::uint32_t message, std::uintptr_t param1, std::uintptr_t) {
    Recorded call{message, {}, nullptr, {}, {}};
    if (message == CODEC_OPEN) {
        const auto *open = reinterpret_cast<const CodecOpenRecord *>(param1);
        call.header = *open->sourceHeader;
        call.palette = open->sourceHeader->palette;
        if (openAnswer == 0) *handle = 7;
    } else if (message == CODEC_DECOMPRESS) {
        auto *record = reinterpret_cast<DecompressRecord *>(param1);
        call.record = *record;
        if (record->source != nullptr) call.source.assign(record->source, record->source + record->sourceLength);
        record->flags &= ~CODEC_DECOMPRESS_SKIP;
        record->source = nullptr;
        record->sourceLength = 0;
    } else if (message == CODEC_CLOSE) {
        *handle = 0;
    }
    calls.push_back(call);
    return message == CODEC_OPEN ? openAnswer : 0;
}

// The stream of an AVI file with this bitmap header.
VideoStreamFormat Format(std::int32_t width, std::int32_t height, std::uint32_t compression, std::uint16_t bits = 8) {
    AviVideoFormat format;
    format.width = width;
    format.height = height;
    format.compression = compression;
    format.bitCount = bits;
    for (int i = 0; i < 256; ++i) {
        format.palette[i] = PaletteEntry{std::uint8_t(i), std::uint8_t(255 - i), std::uint8_t(i * 3), 0};
    }
    return host::AviStreamFormat(format);
}

class DriverRecords : public ::testing::Test {
protected:
    void SetUp() override {
        calls.clear();
        openAnswer = 0;
    }
};

TEST_F(DriverRecords, CompressedFramesGoAsTheyAreIntoOnePictureBuffer) {
    std::string error;
    {
        auto decoder = StreamDecoder::Open(RecordingProcedure, "FAKE", Format(4, 3, 1), error);
        ASSERT_TRUE(decoder) << error;
        const std::uint8_t first[] = {1, 2, 3};
        const std::uint8_t second[] = {9};
        EXPECT_FALSE(decoder->DecodeFrame(first, 3).dropped);
        // A dropped frame goes to no module: the picture stays as it is.
        const host::FrameOutcome dropped = decoder->DecodeFrame(second, 0);
        EXPECT_TRUE(dropped.dropped);
        EXPECT_FALSE(dropped.incomplete) << "an empty sample is a dropped frame, not damage";
        decoder->DecodeFrame(second, 1);
    }
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].message, CODEC_OPEN);
    EXPECT_EQ(calls[0].header.width, 4u);
    EXPECT_EQ(calls[0].header.height, 3u);
    EXPECT_EQ(calls[0].header.bitCount, 8);
    ASSERT_NE(calls[0].palette, nullptr);
    for (int i = 1; i <= 2; ++i) {
        const DecompressRecord &record = calls[i].record;
        EXPECT_EQ(record.destination, calls[1].record.destination) << "the same picture buffer every frame";
        EXPECT_EQ(record.destinationLength, 4u * 3 * 3);
        EXPECT_NE(record.auxInfo, nullptr);
    }
    EXPECT_EQ(calls[1].source, (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_EQ(calls[1].record.flags, 0u);
    EXPECT_EQ(calls[2].source, (std::vector<std::uint8_t>{9}));
    EXPECT_EQ(calls[3].message, CODEC_CLOSE);
}

// A Cinepak sample shorter than the 10-byte frame header holds no frame:
// it is dropped without a call, and is damage.
TEST_F(DriverRecords, ACinepakSampleShorterThanItsHeaderIsDroppedUndecoded) {
    std::string error;
    auto decoder = StreamDecoder::Open(RecordingProcedure, "FAKE",
                                       Format(4, 4, dovu::FourCharacterCode("cvid").littleEndian(), 24), error);
    ASSERT_TRUE(decoder) << error;
    const std::uint8_t frame[10] = {};
    for (std::uint32_t size : {1u, 9u}) {
        const host::FrameOutcome outcome = decoder->DecodeFrame(frame, size);
        EXPECT_TRUE(outcome.dropped) << size;
        EXPECT_TRUE(outcome.incomplete) << size;
    }
    EXPECT_EQ(calls.size(), 1u) << "only the open";
    EXPECT_FALSE(decoder->DecodeFrame(frame, 10).dropped);
    EXPECT_EQ(calls.size(), 2u);
}

TEST_F(DriverRecords, PaletteChangesUpdateTheOnePaletteInPlace) {
    std::string error;
    auto decoder = StreamDecoder::Open(RecordingProcedure, "FAKE", Format(2, 2, 1), error);
    ASSERT_TRUE(decoder) << error;
    const PaletteEntry *palette = calls[0].palette;
    EXPECT_EQ(palette, decoder->palette().data());
    EXPECT_EQ(palette[5].green, 250);

    // Entries are stored red, green, blue, flags.
    const std::vector<std::uint8_t> two = {5, 2, 0, 0, 10, 20, 30, 0xFF, 40, 50, 60, 0};
    EXPECT_TRUE(decoder->ChangePalette(two.data(), two.size()));
    EXPECT_EQ(palette[5].red, 10);
    EXPECT_EQ(palette[5].green, 20);
    EXPECT_EQ(palette[5].blue, 30);
    EXPECT_EQ(palette[5].reserved, 0);
    EXPECT_EQ(palette[6].blue, 60);
    EXPECT_EQ(palette[7].green, 255 - 7);

    // A count of 0 means all 256 entries.
    std::vector<std::uint8_t> all = {0, 0, 0, 0};
    for (int i = 0; i < 256; ++i) all.insert(all.end(), {std::uint8_t(i), 1, 2, 0});
    EXPECT_TRUE(decoder->ChangePalette(all.data(), all.size()));
    EXPECT_EQ(palette[255].red, 255);
    EXPECT_EQ(palette[255].blue, 2);

    // Past entry 255, or past the chunk: what fits is applied.
    const std::vector<std::uint8_t> pastTheEnd = {254, 4, 0, 0, 7, 7, 7, 0, 8, 8, 8, 0, 9, 9, 9, 0, 6, 6, 6, 0};
    EXPECT_TRUE(decoder->ChangePalette(pastTheEnd.data(), pastTheEnd.size()));
    EXPECT_EQ(palette[254].red, 7);
    EXPECT_EQ(palette[255].red, 8);
    EXPECT_EQ(palette[0].red, 0) << "no wrap to entry 0";
    const std::vector<std::uint8_t> cut = {10, 3, 0, 0, 1, 1, 1, 0};
    EXPECT_FALSE(decoder->ChangePalette(cut.data(), cut.size()));
    EXPECT_EQ(palette[10].red, 1);
    EXPECT_FALSE(decoder->ChangePalette(cut.data(), 2));
}

TEST_F(DriverRecords, RefusalsAreClearErrors) {
    struct Case {
        const char *what;
        VideoStreamFormat format;
        std::int32_t answer;
        const char *message;
    };
    const Case cases[] = {
        {"a refused open", Format(4, 4, 0, 24), -1,
         "refused to open the stream (24-bit uncompressed (0), 4x4): result -1"},
        {"a top-down compressed stream", Format(4, -4, 1), 0, "top-down"},
        {"an empty picture", Format(0, 4, 0), 0, "empty"},
        {"a huge picture", Format(40000, 4, 0), 0, "larger"},
        {"a huge area", Format(30000, 30000, 0), 0, "larger"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        calls.clear();
        openAnswer = c.answer;
        std::string error;
        EXPECT_FALSE(StreamDecoder::Open(RecordingProcedure, "FAKE", c.format, error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        for (const Recorded &call : calls) EXPECT_NE(call.message, CODEC_CLOSE) << "nothing to close";
    }
}

// Uncompressed rows through the real expander: AVI pads 8-bit rows to 4
// bytes and may store them top row first; DOVURGB reads unpadded rows,
// bottom row first.
class UncompressedRows : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(module_.ok()) << module_.error(); }

    // The picture's palette indices, recovered from its blue bytes (entry i has blue i).
    static std::vector<std::uint8_t> Indices(const StreamDecoder &decoder) {
        std::vector<std::uint8_t> out;
        for (std::size_t i = 0; i < decoder.picture().size(); i += 3) out.push_back(decoder.picture()[i]);
        return out;
    }
    LoadedModule module_{"DOVURGB", "dovuRGBEntry"};
};

TEST_F(UncompressedRows, PaddedRowsInBothOrdersAndUnpaddedRows) {
    // A 3x2 picture whose top row is 1 2 3 and bottom row 4 5 6.
    const std::vector<std::uint8_t> top = {1, 2, 3, 4, 5, 6};
    struct Case {
        const char *what;
        std::int32_t height;
        std::vector<std::uint8_t> frame;
    };
    const Case cases[] = {
        {"bottom-up, padded", 2, {4, 5, 6, 0xEE, 1, 2, 3, 0xEE}},
        {"top-down, padded", -2, {1, 2, 3, 0xEE, 4, 5, 6, 0xEE}},
        {"bottom-up, unpadded", 2, {4, 5, 6, 1, 2, 3}},
        {"top-down, unpadded", -2, {1, 2, 3, 4, 5, 6}},
        {"bottom-up, padded, with bytes to spare", 2, {4, 5, 6, 0xEE, 1, 2, 3, 0xEE, 9, 9}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        auto decoder = StreamDecoder::Open(module_.procedure(), "DOVURGB", Format(3, c.height, 0), error);
        ASSERT_TRUE(decoder) << error;
        const host::FrameOutcome outcome = decoder->DecodeFrame(c.frame.data(), c.frame.size());
        EXPECT_EQ(outcome.result, 0);
        EXPECT_FALSE(outcome.incomplete);
        EXPECT_EQ(Indices(*decoder), top);
    }
}

// QuickTime's rows: top row first, padded to an even number of bytes, and
// no unpadded frames: a frame of exactly width x height bytes is short, and
// dropped; the padding after the last row may be missing.
TEST_F(UncompressedRows, RowsOfTheStrideTheContainerGives) {
    VideoStreamFormat format = Format(5, 2, 0);
    format.rows = {6, true, false};
    std::string error;
    auto decoder = StreamDecoder::Open(module_.procedure(), "DOVURGB", format, error);
    ASSERT_TRUE(decoder) << error;
    const std::vector<std::uint8_t> even = {1, 2, 3, 4, 5, 0xEE, 6, 7, 8, 9, 10, 0xEE};
    EXPECT_FALSE(decoder->DecodeFrame(even.data(), even.size()).incomplete);
    EXPECT_EQ(Indices(*decoder), (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    const std::vector<std::uint8_t> unpadded = {11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
    EXPECT_TRUE(decoder->DecodeFrame(unpadded.data(), unpadded.size()).dropped);
    EXPECT_EQ(Indices(*decoder), (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10})) << "the picture kept";
    const std::vector<std::uint8_t> lastPadMissing = {11, 12, 13, 14, 15, 0xEE, 16, 17, 18, 19, 20};
    EXPECT_FALSE(decoder->DecodeFrame(lastPadMissing.data(), lastPadMissing.size()).dropped);
    EXPECT_EQ(Indices(*decoder), (std::vector<std::uint8_t>{11, 12, 13, 14, 15, 16, 17, 18, 19, 20}));
}

TEST_F(UncompressedRows, ShortAndDroppedFramesKeepThePicture) {
    for (std::int32_t height : {3, -3}) {
        SCOPED_TRACE(height < 0 ? "top-down" : "bottom-up");
        std::string error;
        auto decoder = StreamDecoder::Open(module_.procedure(), "DOVURGB", Format(2, height, 0), error);
        ASSERT_TRUE(decoder) << error;
        const std::vector<std::uint8_t> full = {1, 1, 0, 0, 2, 2, 0, 0, 3, 3, 0, 0};
        ASSERT_FALSE(decoder->DecodeFrame(full.data(), full.size()).incomplete);
        const std::vector<std::uint8_t> before = Indices(*decoder);
        EXPECT_EQ(decoder->DecodeFrame(full.data(), 0).result, 0);
        EXPECT_EQ(Indices(*decoder), before) << "a dropped frame keeps the picture";

        // A frame short of a picture holds no frame: none of its rows is taken.
        const std::vector<std::uint8_t> oneRow = {7, 8, 0, 0, 9};
        const host::FrameOutcome outcome = decoder->DecodeFrame(oneRow.data(), oneRow.size());
        EXPECT_TRUE(outcome.dropped);
        EXPECT_TRUE(outcome.incomplete);
        EXPECT_EQ(Indices(*decoder), before);
    }
}

}  // namespace
}  // namespace dovu::test
