// SPDX-License-Identifier: BSD-2-Clause
// The size answer of DOVURLE's compress message, through DOVURLE.so.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

#include "rle_test_support.h"
#include "support/loaded_module.h"

namespace dovu::test {
namespace {

// Each case opens an 8-bit instance of the given size, sends it the compress message with a record
// of filler bytes, then checks the return code, the four answer bytes and that the rest of the
// record kept its filler.
struct SizeCase {
    std::uint32_t width;
    std::uint32_t height;
    std::uint32_t answer;  // height * width, wrapped at 2^32
    // 0 where the wrapped product is nonzero, -1 where it is zero, even if the true product is
    // not: 0x10000 * 0x10000 is 2^32, which wraps to 0.
    std::int32_t result;
};

TEST(RleSizeAnswer, WritesTheWrappedProductAndNothingElse) {
    LoadedModule module("DOVURLE", "dovuRLEEntry");
    ASSERT_TRUE(module.ok()) << module.error();
    std::array<PaletteEntry, 256> palette = DistinctPalette();
    const SizeCase cases[] = {
        {320, 240, 76800, 0},      {1, 1, 1, 0},  {0x10001, 0x10001, 0x20001, 0},  // 2^32 + 2^17 + 1
        {0x10000, 0x10000, 0, -1}, {0, 7, 0, -1},
    };
    for (const SizeCase &c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        VideoFormatHeader source{};
        source.width = c.width;
        source.height = c.height;
        source.bitCount = 8;
        source.palette = palette.data();
        CodecOpenRecord open{CODEC_OPEN_DECOMPRESS, 0, &source, nullptr};
        std::uint32_t handle = 0;
        ASSERT_EQ(module(&handle, CODEC_OPEN, &open), 0);

        std::uint8_t record[sizeof(CompressRecord)];
        // The filler is nonzero, so in the cases that answer 0 a field left unwritten would read
        // 0x77777777 and fail.
        std::memset(record, 0x77, sizeof record);
        EXPECT_EQ(module(&handle, CODEC_COMPRESS, record), c.result);
        // Byte 16 of the record in the 32-bit layout: destinationLength.
        constexpr std::size_t kAnswer = offsetof(CompressRecord, destinationLength);
        std::uint32_t written;
        // Copied out because the record is a plain byte array, not a CompressRecord object.
        std::memcpy(&written, record + kAnswer, 4);
        EXPECT_EQ(written, c.answer);
        for (std::size_t i = 0; i < sizeof record; ++i) {
            if (i < kAnswer || i >= kAnswer + 4) {
                EXPECT_EQ(record[i], 0x77) << "byte " << i;
            }
        }
        EXPECT_EQ(module(&handle, CODEC_CLOSE), 0);
    }
}

}  // namespace
}  // namespace dovu::test
