// SPDX-License-Identifier: BSD-2-Clause
// A contact sheet: evenly spaced frames of a stream side by side, each with
// its frame number underneath, for a quick look at a whole file.
#pragma once

#include <cstdint>
#include <vector>

namespace dovu::host {

// The frame numbers (within first..last, both included) that a sheet of at
// most `cells` pictures shows: the first, the last and evenly between.
std::vector<std::uint32_t> SheetFrameNumbers(std::uint32_t first, std::uint32_t last, std::uint32_t cells);

class ContactSheet {
public:
    static constexpr std::uint32_t kDefaultCells = 12;

    // A sheet for pictures of width x height with room for `cells` of them.
    ContactSheet(std::uint32_t width, std::uint32_t height, std::uint32_t cells);

    // Places the next picture (blue, green, red, top row first) with its number.
    void Add(const std::uint8_t *picture, std::uint32_t frameNumber);

    std::uint32_t width() const { return sheetWidth_; }
    std::uint32_t height() const { return sheetHeight_; }
    const std::vector<std::uint8_t> &pixels() const { return pixels_; }

private:
    void DrawNumber(std::uint32_t number, std::uint32_t left, std::uint32_t top);
    void FillRect(std::uint32_t left, std::uint32_t top, std::uint32_t w, std::uint32_t h, std::uint8_t value);

    std::uint32_t pictureWidth_;
    std::uint32_t pictureHeight_;
    std::uint32_t thumbWidth_;
    std::uint32_t thumbHeight_;
    std::uint32_t columns_;
    std::uint32_t sheetWidth_;
    std::uint32_t sheetHeight_;
    std::uint32_t placed_ = 0;
    std::vector<std::uint8_t> pixels_;
};

}  // namespace dovu::host
