// The containers' reader: numbers of both byte orders, the sticky failure at
// the end, and parts clipped to the buffer.
#include <gtest/gtest.h>

#include <cstdint>

#include "frame/byte_reader64.h"

namespace {

// The nine bytes count up from 1, so a value read shows both the offset it came from and the order
// its bytes were joined in. The tests move readers by seek, skip and reads, then check values,
// position and the exhausted flag, which a later seek does not clear.
constexpr std::uint8_t kBytes[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09};

TEST(ByteReader64, ReadsEachWidthInEachByteOrder) {
    dovu::ByteReader64 reader(kBytes, sizeof kBytes);
    EXPECT_EQ(reader.le16(), 0x0201);
    EXPECT_EQ(reader.be16(), 0x0304);
    reader.seek(0);
    EXPECT_EQ(reader.le32(), 0x04030201u);
    EXPECT_EQ(reader.be24(), 0x050607u);
    reader.seek(1);
    // From offset 1 the eight bytes end exactly at 9, and a read that reaches the end without
    // crossing it does not exhaust the reader.
    EXPECT_EQ(reader.be64(), 0x0203040506070809u);
    EXPECT_EQ(reader.position(), 9u);
    EXPECT_FALSE(reader.exhausted());
    reader.seek(0);
    EXPECT_EQ(reader.be32(), 0x01020304u);
    EXPECT_EQ(reader.u8(), 0x05);
}

TEST(ByteReader64, ReadPastTheEndGivesZeroAndStays) {
    dovu::ByteReader64 reader(kBytes, sizeof kBytes);
    reader.seek(2);
    EXPECT_EQ(reader.be64(), 0u);  // 7 bytes left
    EXPECT_TRUE(reader.exhausted());
    reader.seek(0);
    EXPECT_EQ(reader.u8(), 0);
    EXPECT_EQ(reader.bytes(0), nullptr);

    dovu::ByteReader64 far(kBytes, sizeof kBytes);
    far.seek(std::uint64_t{1} << 40);
    EXPECT_TRUE(far.exhausted());
    dovu::ByteReader64 skipped(kBytes, sizeof kBytes);
    skipped.skip(~std::uint64_t{0});
    EXPECT_TRUE(skipped.exhausted());
}

TEST(ByteReader64, PartIsClippedToTheBuffer) {
    dovu::ByteReader64 reader(kBytes, sizeof kBytes);
    reader.skip(6);
    // From offset 6 the 100 bytes asked for shrink to 9 - 6 = 3. The part fails by itself, leaving
    // its parent unexhausted.
    dovu::ByteReader64 part = reader.span(100);
    EXPECT_EQ(part.size(), 3u);
    EXPECT_EQ(part.be24(), 0x070809u);
    EXPECT_EQ(part.u8(), 0);
    EXPECT_TRUE(part.exhausted());
    EXPECT_FALSE(reader.exhausted());
    EXPECT_EQ(reader.remaining(), 0u);

    dovu::ByteReader64 none(nullptr, 100);
    EXPECT_EQ(none.size(), 0u);
    EXPECT_EQ(none.span(4).size(), 0u);
}

}  // namespace
