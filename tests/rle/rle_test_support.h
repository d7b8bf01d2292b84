// SPDX-License-Identifier: BSD-2-Clause
// Pictures for the RLE8 tests, written as rows of characters from the top:
// '.' is a pixel that keeps the destination's fill, a hex digit the palette
// entry of that index, 'z' entry 255.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "dovu/codec.h"

namespace dovu::test {

constexpr std::uint8_t kFill = 0xCD;

inline std::array<PaletteEntry, 256> DistinctPalette() {
    std::array<PaletteEntry, 256> palette{};
    for (int i = 0; i < 256; ++i) {
        palette[i] = PaletteEntry{static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                                  static_cast<std::uint8_t>(i * 7 + 1), static_cast<std::uint8_t>(i ^ 0x5A)};
    }
    return palette;
}

inline std::vector<std::uint8_t> PictureOf(const std::vector<std::string> &rows, const PaletteEntry *palette) {
    std::vector<std::uint8_t> picture;
    for (const std::string &row : rows) {
        for (char pixel : row) {
            if (pixel == '.') {
                picture.insert(picture.end(), {kFill, kFill, kFill});
            } else {
                const int index = pixel == 'z' ? 255 : std::stoi(std::string(1, pixel), nullptr, 16);
                const PaletteEntry &entry = palette[index];
                picture.insert(picture.end(), {entry.blue, entry.green, entry.red});
            }
        }
    }
    return picture;
}

}  // namespace dovu::test
