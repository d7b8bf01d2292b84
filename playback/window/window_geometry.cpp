// SPDX-License-Identifier: BSD-2-Clause
#include "playback/window/window_geometry.h"

#include <algorithm>

namespace dovu::host {

// Integer arithmetic that turns a picture's size and pixel aspect into a window scale and a
// centred rectangle. Products are taken in 64 bits, and divisions that set a size round to the
// nearest pixel.
std::uint32_t ShownWidth(std::uint32_t width, const Rate &sampleAspect) {
    if (!sampleAspect.known() || sampleAspect.numerator == sampleAspect.denominator) return width;
    // A 720-wide picture with 16:15 pixels gives (11520 + 7) / 15 = 768.
    const std::uint64_t shown =
        (std::uint64_t{width} * sampleAspect.numerator + sampleAspect.denominator / 2) / sampleAspect.denominator;
    // However odd the aspect, the window stays a size a screen can have.
    return static_cast<std::uint32_t>(std::clamp<std::uint64_t>(shown, 1, std::uint64_t{width} * 4));
}

unsigned OpeningScale(std::uint32_t shownWidth, std::uint32_t height, std::optional<unsigned> asked, int usableWidth,
                      int usableHeight) {
    // A scale asked for is not checked against the screen.
    if (asked) return *asked;
    unsigned scale = 1;
    while (scale < kLargestScale && std::uint64_t{shownWidth} * scale < kComfortableWidth) ++scale;
    // An unknown screen size fits everything. A 160x120 picture reaches 640 at scale 4, but 400
    // usable lines bring it down to 3 (360 lines).
    const auto fits = [&](unsigned s) {
        return usableWidth <= 0 || usableHeight <= 0 ||
               (std::uint64_t{shownWidth} * s <= static_cast<std::uint64_t>(usableWidth) &&
                std::uint64_t{height} * s <= static_cast<std::uint64_t>(usableHeight));
    };
    while (scale > 1 && !fits(scale)) --scale;
    return scale;
}

PictureArea AreaInWindow(int windowWidth, int windowHeight, std::uint32_t shownWidth, std::uint32_t height) {
    if (windowWidth <= 0 || windowHeight <= 0 || shownWidth == 0 || height == 0) return {};
    const std::uint64_t w = static_cast<std::uint64_t>(windowWidth);
    const std::uint64_t h = static_cast<std::uint64_t>(windowHeight);
    PictureArea area;
    // Compares the two aspects without dividing. A 640x360 picture in an 800x600 window gives
    // 288000 <= 384000, so it is 800 wide and 450 high, with y at 75.
    if (w * height <= h * shownWidth) {
        // The width is what limits it: bars above and below.
        area.width = windowWidth;
        area.height = static_cast<int>(std::max<std::uint64_t>(1, (height * w + shownWidth / 2) / shownWidth));
    } else {
        area.height = windowHeight;
        area.width = static_cast<int>(std::max<std::uint64_t>(1, (shownWidth * h + height / 2) / height));
    }
    area.x = (windowWidth - area.width) / 2;
    area.y = (windowHeight - area.height) / 2;
    return area;
}

}  // namespace dovu::host
