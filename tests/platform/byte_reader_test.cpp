// SPDX-License-Identifier: BSD-2-Clause
// The one byte reader in both its widths (ByteReader for the decoders,
// ByteReader64 for the containers): byte orders, the failure that stays once
// a read does not lie whole inside the buffer, what is available, and parts
// clipped to the buffer.  Every case runs on both widths.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "platform/byte_reader.h"

namespace dovu {
namespace {

constexpr std::uint8_t kBytes[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09};

template <class Offset>
class ByteReaderTest : public ::testing::Test {
protected:
    using Reader = BasicByteReader<Offset>;
    static Reader OverBytes() { return Reader(kBytes, sizeof kBytes); }
};

using OffsetWidths = ::testing::Types<std::uint32_t, std::uint64_t>;
struct ReaderName {
    template <class Offset>
    static std::string GetName(int) {
        return sizeof(Offset) == 4 ? "ByteReader" : "ByteReader64";
    }
};
TYPED_TEST_SUITE(ByteReaderTest, OffsetWidths, ReaderName);

TYPED_TEST(ByteReaderTest, ReadsEachByteOrderAndMovesOn) {
    auto reader = TestFixture::OverBytes();
    EXPECT_EQ(reader.u8(), 0x01);
    EXPECT_EQ(reader.le16(), 0x0302);
    EXPECT_EQ(reader.be16(), 0x0405);
    reader.seek(0);
    EXPECT_EQ(reader.le16(), 0x0201);
    EXPECT_EQ(reader.be16(), 0x0304);
    reader.seek(0);
    EXPECT_EQ(reader.be24(), 0x010203u);
    EXPECT_EQ(reader.le32(), 0x07060504u);
    reader.seek(0);
    EXPECT_EQ(reader.le32(), 0x04030201u);
    EXPECT_EQ(reader.be24(), 0x050607u);
    reader.seek(5);
    EXPECT_EQ(reader.be32(), 0x06070809u);
    EXPECT_EQ(reader.remaining(), 0u);
    EXPECT_FALSE(reader.exhausted());
    reader.seek(1);
    EXPECT_EQ(reader.be64(), 0x0203040506070809u);
    EXPECT_EQ(reader.position(), 9u);
    EXPECT_FALSE(reader.exhausted());
    reader.seek(0);
    EXPECT_EQ(reader.be32(), 0x01020304u);
    EXPECT_EQ(reader.u8(), 0x05);
}

// A read that does not fit yields 0, takes nothing and exhausts the reader;
// every read after it fails too, even one that would fit.
TYPED_TEST(ByteReaderTest, AReadThatDoesNotFitFailsAndTheFailureStays) {
    auto reader = TestFixture::OverBytes();
    reader.skip(7);
    EXPECT_EQ(reader.be32(), 0u);
    EXPECT_TRUE(reader.exhausted());
    EXPECT_EQ(reader.position(), 7u);
    EXPECT_EQ(reader.u8(), 0u);
    EXPECT_EQ(reader.bytes(1), nullptr);
    EXPECT_EQ(reader.bytes(0), nullptr);
    EXPECT_FALSE(reader.has(0));
    EXPECT_EQ(reader.available(1), 0u);
    reader.seek(0);
    EXPECT_EQ(reader.u8(), 0u);

    auto wide = TestFixture::OverBytes();
    wide.seek(2);
    EXPECT_EQ(wide.be64(), 0u);  // 7 bytes left
    EXPECT_TRUE(wide.exhausted());
    EXPECT_EQ(wide.position(), 2u);
}

TYPED_TEST(ByteReaderTest, BytesInPlaceAndWhatIsAvailable) {
    auto reader = TestFixture::OverBytes();
    EXPECT_EQ(reader.bytes(0), kBytes);
    EXPECT_EQ(reader.available(4), 4u);
    const std::uint8_t *span = reader.bytes(4);
    ASSERT_EQ(span, kBytes);
    EXPECT_EQ(Le16At(span + 2), 0x0403);
    EXPECT_EQ(reader.available(100), 5u);  // what is left, and nothing is read
    EXPECT_EQ(reader.position(), 4u);
    EXPECT_EQ(reader.bytes(6), nullptr);
    EXPECT_TRUE(reader.exhausted());
}

// Offsets and counts far past the buffer (past 4 GiB too, which a 32-bit
// position would wrap) exhaust the reader instead of moving it.
TYPED_TEST(ByteReaderTest, SeekOrSkipPastTheEndAndANullBufferExhaust) {
    auto reader = TestFixture::OverBytes();
    reader.seek(sizeof kBytes);
    EXPECT_FALSE(reader.exhausted());
    reader.seek(std::uint64_t{sizeof kBytes} + 1);
    EXPECT_TRUE(reader.exhausted());

    auto far = TestFixture::OverBytes();
    far.seek(std::uint64_t{1} << 40);
    EXPECT_TRUE(far.exhausted());
    EXPECT_EQ(far.position(), 0u);

    auto skipped = TestFixture::OverBytes();
    skipped.skip(2);
    skipped.skip(std::numeric_limits<TypeParam>::max());
    EXPECT_TRUE(skipped.exhausted());
    EXPECT_EQ(skipped.position(), 2u);

    typename TestFixture::Reader empty(nullptr, 100);
    EXPECT_EQ(empty.size(), 0u);
    EXPECT_EQ(empty.u8(), 0u);
    EXPECT_TRUE(empty.exhausted());
}

TYPED_TEST(ByteReaderTest, PartIsClippedToTheBuffer) {
    auto reader = TestFixture::OverBytes();
    reader.skip(6);
    auto part = reader.span(100);
    EXPECT_EQ(part.size(), 3u);
    EXPECT_EQ(part.be24(), 0x070809u);
    EXPECT_EQ(part.u8(), 0);
    EXPECT_TRUE(part.exhausted());
    EXPECT_FALSE(reader.exhausted());
    EXPECT_EQ(reader.remaining(), 0u);

    auto whole = TestFixture::OverBytes();
    auto first = whole.span(2);
    EXPECT_EQ(first.be16(), 0x0102);
    EXPECT_EQ(whole.u8(), 0x03);

    typename TestFixture::Reader none(nullptr, 100);
    EXPECT_EQ(none.size(), 0u);
    EXPECT_EQ(none.span(4).size(), 0u);

    auto spent = TestFixture::OverBytes();
    spent.bytes(10);
    EXPECT_EQ(spent.span(4).size(), 0u);
}

}  // namespace
}  // namespace dovu
