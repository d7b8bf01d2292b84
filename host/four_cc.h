// Four-character codes as AVI stores them: the first character in the lowest
// byte of a little-endian 32-bit number.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace dovu::host {

constexpr std::uint32_t FourCc(std::string_view text) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        const std::uint8_t c = i < text.size() ? static_cast<std::uint8_t>(text[i]) : ' ';
        value |= std::uint32_t{c} << (8 * i);
    }
    return value;
}

constexpr std::uint8_t FourCcByte(std::uint32_t code, unsigned index) {
    return static_cast<std::uint8_t>(code >> (8 * index));
}

constexpr std::uint8_t AsciiLower(std::uint8_t c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; }

// Codes compare without regard to the case of their letters.
constexpr bool SameFourCcIgnoringCase(std::uint32_t a, std::uint32_t b) {
    for (unsigned i = 0; i < 4; ++i) {
        if (AsciiLower(FourCcByte(a, i)) != AsciiLower(FourCcByte(b, i))) return false;
    }
    return true;
}

// Every byte a printable ASCII character, as in every chunk id.
constexpr bool IsPrintableFourCc(std::uint32_t code) {
    for (unsigned i = 0; i < 4; ++i) {
        const std::uint8_t c = FourCcByte(code, i);
        if (c < 0x20 || c > 0x7E) return false;
    }
    return true;
}

// 'cvid' for a printable code; other bytes are shown as \xNN.
inline std::string FourCcText(std::uint32_t code) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text = "'";
    for (unsigned i = 0; i < 4; ++i) {
        const std::uint8_t c = FourCcByte(code, i);
        if (c >= 0x20 && c <= 0x7E && c != '\'' && c != '\\') {
            text += static_cast<char>(c);
        } else {
            text += "\\x";
            text += kHex[c >> 4];
            text += kHex[c & 15];
        }
    }
    return text + "'";
}

// How a bitmap's compression value reads: the small numbers are the bitmap
// formats' own constants, anything else is a four-character code.  The text
// names the compression whole ("RLE8 (1)", "compression 16", 'cvid'), so a
// sentence puts it where a noun goes and adds no "compression" of its own.
inline std::string CompressionText(std::uint32_t compression) {
    switch (compression) {
    case 0: return "uncompressed (0)";
    case 1: return "RLE8 (1)";
    case 2: return "RLE4 (2)";
    case 3: return "bitfields (3)";
    default: break;
    }
    if (compression < 256) return "compression " + std::to_string(compression);
    return FourCcText(compression);
}

}  // namespace dovu::host
