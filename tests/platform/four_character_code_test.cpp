// SPDX-License-Identifier: BSD-2-Clause
// The one four-character code: its two 32-bit forms, the case-blind
// comparison and how it is quoted.
#include <gtest/gtest.h>

#include "dovu/codecreg.h"
#include "platform/four_character_code.h"

namespace {

using dovu::FourCharacterCode;

// 'c' is 0x63: the lowest byte of the little-endian value 0x64697663 and the highest of the
// big-endian one, 0x63766964. The static_asserts stop the build when this breaks, and they also
// hold that a three-character literal is padded with a space.
TEST(FourCharacterCode, AviAndRegistryValuesPutTheFirstCharacterAtOppositeEnds) {
    constexpr FourCharacterCode cvid("cvid");
    static_assert(cvid.littleEndian() == 0x64697663u);
    static_assert(cvid.bigEndian() == CODEC_CODE_VALUE('c', 'v', 'i', 'd'));
    static_assert(FourCharacterCode::FromLittleEndian(cvid.littleEndian()) == cvid);
    static_assert(FourCharacterCode::FromBigEndian(cvid.bigEndian()) == cvid);
    static_assert(FourCharacterCode("DIB") == FourCharacterCode("DIB "));
    EXPECT_EQ(cvid[0], 'c');
    EXPECT_EQ(cvid[3], 'd');
}

TEST(FourCharacterCode, ComparesWithoutRegardToTheCaseOfLettersOnly) {
    EXPECT_TRUE(FourCharacterCode("cViD").SameIgnoringCase(FourCharacterCode("CVID")));
    EXPECT_TRUE(FourCharacterCode("rle8").SameIgnoringCase(FourCharacterCode("RLE8")));
    EXPECT_FALSE(FourCharacterCode("cvid").SameIgnoringCase(FourCharacterCode("cvi ")));
    // '@' and '`' lie next to the capitals and the small letters: not letters.
    EXPECT_FALSE(FourCharacterCode("@abc").SameIgnoringCase(FourCharacterCode("`abc")));
    // 0xC9 and 0xE9 differ by 0x20, just as 'A' and 'a' do, but lie outside ASCII, so they must
    // stay different.
    EXPECT_FALSE(FourCharacterCode::FromLittleEndian(0xC9u)
                     .SameIgnoringCase(FourCharacterCode::FromLittleEndian(0xE9u)));
}

TEST(FourCharacterCode, QuotesPrintableCharactersAndEscapesTheRest) {
    EXPECT_EQ(FourCharacterCode("raw ").Quoted(), "'raw '");
    // The lowest byte comes first, giving 5C 00 27 00. Backslash and quote are printable but are
    // escaped all the same, since they would make the quoted text ambiguous.
    EXPECT_EQ(FourCharacterCode::FromLittleEndian(0x0027005Cu).Quoted(), "'\\x5c\\x00\\x27\\x00'");
    EXPECT_TRUE(FourCharacterCode("JUNK").printable());
    // 0x7F, the delete character, is the last of the four here and lies just past the printable
    // range.
    EXPECT_FALSE(FourCharacterCode::FromLittleEndian(0x7F414141u).printable());
    EXPECT_TRUE(FourCharacterCode("DIB ").hasNoZero());
    EXPECT_FALSE(FourCharacterCode::FromBigEndian(0x41414100u).hasNoZero());
}

}  // namespace
