// SPDX-License-Identifier: BSD-2-Clause
#include "output/contact_sheet.h"

#include <algorithm>
#include <string>

namespace dovu::host {

namespace {

// Space in pixels along the sheet's edges and between its cells, beside and below.
constexpr std::uint32_t kGap = 8;
constexpr std::uint32_t kDigitScale = 2;
constexpr std::uint32_t kDigitWidth = 3;
constexpr std::uint32_t kDigitHeight = 5;
// Digits 5 rows high at scale 2 take 10 pixels; the other 6 split into 3 above the digits, where
// Add starts them, and 3 below.
constexpr std::uint32_t kLabelHeight = kDigitHeight * kDigitScale + 6;
constexpr std::uint8_t kBackground = 0x28;
constexpr std::uint8_t kInk = 0xF0;
// Thumbnails are scaled by whole factors into this range of widths.
constexpr std::uint32_t kSmallestThumb = 96;
constexpr std::uint32_t kLargestThumb = 240;

// A 3x5 pixel font for the digits, one row per entry, high bit on the left.
constexpr std::uint8_t kDigits[10][kDigitHeight] = {
    {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7}, {5, 5, 7, 1, 1},
    {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 1, 1, 1}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7},
};

}  // namespace

std::vector<std::uint32_t> SheetFrameNumbers(std::uint32_t first, std::uint32_t last, std::uint32_t cells) {
    std::vector<std::uint32_t> numbers;
    if (last < first || cells == 0) return numbers;
    // 64 bits, since span + 1 would wrap to 0 in 32 bits for the range 0 to 4294967295.
    const std::uint64_t span = std::uint64_t{last} - first;
    const std::uint64_t count = std::min<std::uint64_t>(cells, span + 1);
    for (std::uint64_t i = 0; i < count; ++i) {
        // Adding half the divisor rounds to the nearest frame: 0 to 10 in 4 cells gives 0, 3, 7,
        // 10. One cell shows the first frame and avoids dividing by zero. As count is at most span
        // + 1, no number comes twice.
        const std::uint64_t offset = count == 1 ? 0 : (span * i + (count - 1) / 2) / (count - 1);
        numbers.push_back(static_cast<std::uint32_t>(first + offset));
    }
    return numbers;
}

// Fixes the whole layout up front, so Add only has to compute a position. The width must not be
// zero, because the branch for small pictures divides by it.
ContactSheet::ContactSheet(std::uint32_t width, std::uint32_t height, std::uint32_t cells)
    : pictureWidth_(width), pictureHeight_(height) {
    // Small pictures grow by a whole factor, large ones shrink so that
    // neither side passes the largest thumbnail.
    const std::uint32_t larger = std::max(width, height);
    if (larger > kLargestThumb) {
        // Rounded up so that the larger side fits: 1920x1080 gives factor 8 and a thumbnail of
        // 240x135. The lower bound of 1 below keeps a very thin picture from vanishing.
        const std::uint32_t factor = (larger + kLargestThumb - 1) / kLargestThumb;
        thumbWidth_ = std::max<std::uint32_t>(1, width / factor);
        thumbHeight_ = std::max<std::uint32_t>(1, height / factor);
    } else {
        const std::uint32_t wanted = (kSmallestThumb + width - 1) / width;
        // The factor that reaches the smallest width, limited to 8 and to what the larger side
        // allows: 64x48 doubles to 128x96, while 20x200 wants 5 but stays at 1.
        const std::uint32_t factor = std::max<std::uint32_t>(1, std::min({8u, wanted, kLargestThumb / larger}));
        thumbWidth_ = width * factor;
        thumbHeight_ = height * factor;
    }
    // No cells counts as one, which also keeps columns_ from being zero where Add divides by it.
    cells = std::max<std::uint32_t>(cells, 1);
    columns_ = std::min<std::uint32_t>(cells, 4);
    // Rounded up, so 5 cells take two rows of four columns.
    const std::uint32_t rows = (cells + columns_ - 1) / columns_;
    sheetWidth_ = kGap + columns_ * (thumbWidth_ + kGap);
    sheetHeight_ = kGap + rows * (thumbHeight_ + kLabelHeight + kGap);
    // Three bytes a pixel without padding between rows; cells that get no picture keep this
    // background.
    pixels_.assign(std::size_t{sheetWidth_} * sheetHeight_ * 3, kBackground);
}

void ContactSheet::FillRect(std::uint32_t left, std::uint32_t top, std::uint32_t w, std::uint32_t h,
                            std::uint8_t value) {
    // Clipped at the right and bottom edges, so a long number in the last column cannot write past
    // the buffer.
    for (std::uint32_t y = top; y < top + h && y < sheetHeight_; ++y) {
        for (std::uint32_t x = left; x < left + w && x < sheetWidth_; ++x) {
            std::uint8_t *pixel = pixels_.data() + (std::size_t{y} * sheetWidth_ + x) * 3;
            pixel[0] = pixel[1] = pixel[2] = value;
        }
    }
}

void ContactSheet::DrawNumber(std::uint32_t number, std::uint32_t left, std::uint32_t top) {
    const std::string text = std::to_string(number);
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Each digit advances 8 pixels: 3 columns and a blank one, at scale 2.
        const std::uint32_t digitLeft = left + static_cast<std::uint32_t>(i) * (kDigitWidth + 1) * kDigitScale;
        const auto &glyph = kDigits[text[i] - '0'];
        for (std::uint32_t row = 0; row < kDigitHeight; ++row) {
            for (std::uint32_t column = 0; column < kDigitWidth; ++column) {
                // Column 0 tests bit 2, the leftmost, so a row value of 6 inks the left and middle
                // columns.
                if ((glyph[row] >> (kDigitWidth - 1 - column)) & 1) {
                    FillRect(digitLeft + column * kDigitScale, top + row * kDigitScale, kDigitScale, kDigitScale, kInk);
                }
            }
        }
    }
}

// Cells fill left to right, then down, in the order of the calls. The picture must hold
// pictureWidth_ x pictureHeight_ pixels of three bytes, with no padding between rows.
void ContactSheet::Add(const std::uint8_t *picture, std::uint32_t frameNumber) {
    const std::uint32_t column = placed_ % columns_;
    const std::uint32_t row = placed_ / columns_;
    const std::uint32_t left = kGap + column * (thumbWidth_ + kGap);
    const std::uint32_t top = kGap + row * (thumbHeight_ + kLabelHeight + kGap);
    // A picture below the last row is ignored and not counted. The test is by row, so a sheet made
    // for 5 cells takes 8.
    if (top + thumbHeight_ + kLabelHeight > sheetHeight_) return;
    ++placed_;
    // Nearest-pixel scaling: enough for a look, and exact for whole factors.
    for (std::uint32_t y = 0; y < thumbHeight_; ++y) {
        // Multiplied before dividing to keep the fraction; the result stays below pictureHeight_.
        // Shrinking 1080 rows to 135 reads rows 0, 8, 16 and so on to 1072.
        const std::size_t sourceY = std::size_t{y} * pictureHeight_ / thumbHeight_;
        std::uint8_t *out = pixels_.data() + (std::size_t{top + y} * sheetWidth_ + left) * 3;
        for (std::uint32_t x = 0; x < thumbWidth_; ++x) {
            const std::size_t sourceX = std::size_t{x} * pictureWidth_ / thumbWidth_;
            const std::uint8_t *in = picture + (sourceY * pictureWidth_ + sourceX) * 3;
            out[0] = in[0];
            out[1] = in[1];
            out[2] = in[2];
            out += 3;
        }
    }
    DrawNumber(frameNumber, left, top + thumbHeight_ + 3);
}

}  // namespace dovu::host
