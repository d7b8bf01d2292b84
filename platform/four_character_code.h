// SPDX-License-Identifier: BSD-2-Clause
// A four-character code (a stream's compression, a chunk's or atom's id, a
// registration's code) as its four characters, in order.  Two conventions
// store them as a 32-bit number: the container readers and the player keep
// the first character in the lowest byte (the characters as they lie in the
// file, read little-endian); the codec registry keeps it in the highest
// (CODEC_CODE_VALUE in dovu/codecreg.h), as a big-endian read gives it.  The
// accessors give each; the code itself knows no byte order.  Quoted() is how
// text shows a code, Text() how JSON does.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace dovu {

class FourCharacterCode {
public:
    constexpr FourCharacterCode() = default;
    // The first four characters of `text`, padded with spaces ("DIB" is "DIB ").
    constexpr explicit FourCharacterCode(std::string_view text) {
        for (std::size_t i = 0; i < 4; ++i) characters_[i] = i < text.size() ? static_cast<std::uint8_t>(text[i]) : ' ';
    }

    static constexpr FourCharacterCode FromLittleEndian(std::uint32_t value) {
        return FourCharacterCode(value, 0, 8, 16, 24);
    }
    static constexpr FourCharacterCode FromBigEndian(std::uint32_t value) {
        return FourCharacterCode(value, 24, 16, 8, 0);
    }

    // First character in the lowest byte.
    constexpr std::uint32_t littleEndian() const { return Pack(0, 8, 16, 24); }
    // First character in the highest byte.
    constexpr std::uint32_t bigEndian() const { return Pack(24, 16, 8, 0); }

    constexpr std::uint8_t operator[](std::size_t index) const { return characters_[index]; }
    constexpr bool operator==(const FourCharacterCode &) const = default;

    // Codes compare without regard to the case of their ASCII letters.
    constexpr bool SameIgnoringCase(const FourCharacterCode &other) const {
        for (std::size_t i = 0; i < 4; ++i) {
            if (AsciiLower(characters_[i]) != AsciiLower(other.characters_[i])) return false;
        }
        return true;
    }

    // Every character printable ASCII, as in every chunk id.
    constexpr bool printable() const {
        for (const std::uint8_t c : characters_) {
            if (c < 0x20 || c > 0x7E) return false;
        }
        return true;
    }

    // No character is 0, as a registration's code must be.
    constexpr bool hasNoZero() const {
        for (const std::uint8_t c : characters_) {
            if (c == 0) return false;
        }
        return true;
    }

    // 'cvid' for a printable code; other bytes are shown as \xNN.
    std::string Quoted() const {
        std::string text = Text();
        text.insert(text.begin(), '\'');
        text.push_back('\'');
        return text;
    }

    // cvid, without quotes: printable characters as they are, other bytes
    // (and the quote and backslash) as \xNN.
    std::string Text() const {
        static constexpr char kHex[] = "0123456789abcdef";
        std::string text;
        for (const std::uint8_t c : characters_) {
            if (c >= 0x20 && c <= 0x7E && c != '\'' && c != '\\') {
                text += static_cast<char>(c);
            } else {
                text += "\\x";
                text += kHex[c >> 4];
                text += kHex[c & 15];
            }
        }
        return text;
    }

private:
    constexpr FourCharacterCode(std::uint32_t value, int first, int second, int third, int fourth)
        : characters_{static_cast<std::uint8_t>(value >> first), static_cast<std::uint8_t>(value >> second),
                      static_cast<std::uint8_t>(value >> third), static_cast<std::uint8_t>(value >> fourth)} {}

    constexpr std::uint32_t Pack(int first, int second, int third, int fourth) const {
        return std::uint32_t{characters_[0]} << first | std::uint32_t{characters_[1]} << second |
               std::uint32_t{characters_[2]} << third | std::uint32_t{characters_[3]} << fourth;
    }

    static constexpr std::uint8_t AsciiLower(std::uint8_t c) {
        return (c >= 'A' && c <= 'Z') ? static_cast<std::uint8_t>(c + ('a' - 'A')) : c;
    }

    std::array<std::uint8_t, 4> characters_{};
};

}  // namespace dovu
