// The reader every decoder reads through: byte orders, and the failure that
// stays once a read does not lie whole inside the buffer.
#include <gtest/gtest.h>

#include <cstdint>

#include "frame/byte_reader.h"

namespace dovu {
namespace {

constexpr std::uint8_t kBytes[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09};

TEST(ByteReader, ReadsEachByteOrderAndMovesOn) {
    ByteReader reader(kBytes, sizeof kBytes);
    EXPECT_EQ(reader.u8(), 0x01);
    EXPECT_EQ(reader.le16(), 0x0302);
    EXPECT_EQ(reader.be16(), 0x0405);
    reader.seek(0);
    EXPECT_EQ(reader.be24(), 0x010203u);
    EXPECT_EQ(reader.le32(), 0x07060504u);
    reader.seek(5);
    EXPECT_EQ(reader.be32(), 0x06070809u);
    EXPECT_EQ(reader.remaining(), 0u);
    EXPECT_FALSE(reader.exhausted());
}

// A read that does not fit yields 0, takes nothing and exhausts the reader;
// every read after it fails too, even one that would fit.
TEST(ByteReader, AReadThatDoesNotFitFailsAndTheFailureStays) {
    ByteReader reader(kBytes, sizeof kBytes);
    reader.skip(7);
    EXPECT_EQ(reader.be32(), 0u);
    EXPECT_TRUE(reader.exhausted());
    EXPECT_EQ(reader.position(), 7u);
    EXPECT_EQ(reader.u8(), 0u);
    EXPECT_EQ(reader.bytes(1), nullptr);
    EXPECT_FALSE(reader.has(0));
    EXPECT_EQ(reader.available(1), 0u);
    reader.seek(0);
    EXPECT_EQ(reader.u8(), 0u);
}

TEST(ByteReader, SpansAndWhatIsAvailable) {
    ByteReader reader(kBytes, sizeof kBytes);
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

TEST(ByteReader, SeekPastTheEndAndANullBufferExhaust) {
    ByteReader reader(kBytes, sizeof kBytes);
    reader.seek(sizeof kBytes);
    EXPECT_FALSE(reader.exhausted());
    reader.seek(std::uint64_t{sizeof kBytes} + 1);
    EXPECT_TRUE(reader.exhausted());
    ByteReader empty(nullptr, 100);
    EXPECT_EQ(empty.size(), 0u);
    EXPECT_EQ(empty.u8(), 0u);
    EXPECT_TRUE(empty.exhausted());
}

}  // namespace
}  // namespace dovu
