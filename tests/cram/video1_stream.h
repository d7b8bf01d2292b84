// SPDX-License-Identifier: BSD-2-Clause
// Hand-made Video 1 streams for the tests, and a session on DOVUCRAM.so.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "support/codec_session.h"

namespace dovu::test {

using Bytes = std::vector<std::uint8_t>;
using Triple = std::array<std::uint8_t, 3>;

// Appends code words and colours, each 16-bit value low byte first.
class Stream {
public:
    Stream &Code(std::uint8_t a, std::uint8_t b) {
        bytes_.push_back(a);
        bytes_.push_back(b);
        return *this;
    }
    Stream &Word(std::uint16_t value) {
        return Code(static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8));
    }
    Stream &Words(std::initializer_list<std::uint16_t> values) {
        for (std::uint16_t v : values) Word(v);
        return *this;
    }
    // Byte by byte: an insert of the list here draws a false
    // -Warray-bounds from gcc 12 in a Release build.
    Stream &Indices(std::initializer_list<std::uint8_t> values) {
        for (std::uint8_t v : values) bytes_.push_back(v);
        return *this;
    }
    Stream &Skip(std::uint32_t positions) {
        return Code(static_cast<std::uint8_t>(positions), static_cast<std::uint8_t>(0x84 + (positions >> 8)));
    }
    const Bytes &bytes() const { return bytes_; }
    operator const Bytes &() const { return bytes_; }

private:
    Bytes bytes_;
};

// 15-bit colour word from 5-bit channels.
constexpr std::uint16_t Rgb15(std::uint32_t red, std::uint32_t green, std::uint32_t blue) {
    return static_cast<std::uint16_t>(red << 10 | green << 5 | blue);
}

// Output bytes of a 15-bit colour: each channel v becomes v * 8 + v / 4.
constexpr Triple Expanded(std::uint16_t word) {
    auto e = [](std::uint32_t v) { return static_cast<std::uint8_t>(v * 8 + v / 4); };
    return {e(word & 31), e((word >> 5) & 31), e((word >> 10) & 31)};
}

constexpr Triple kFill{0xCD, 0xCD, 0xCD};

// A palette whose entries all differ, with byte 3 set to noise.
inline std::array<PaletteEntry, 256> TestPalette() {
    std::array<PaletteEntry, 256> palette{};
    for (int i = 0; i < 256; ++i) {
        palette[i] = PaletteEntry{static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i * 5 + 1),
                                  static_cast<std::uint8_t>(255 - i), static_cast<std::uint8_t>(i * 13)};
    }
    return palette;
}

class CramModule : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(module_.ok()) << module_.error(); }
    LoadedModule module_{"DOVUCRAM", "dovuCRAMEntry"};
    std::array<PaletteEntry, 256> palette_ = TestPalette();
};

}  // namespace dovu::test
