// SPDX-License-Identifier: BSD-2-Clause
// Where the picture goes in the window: the scale the window opens at, and
// the part of a window of any size the picture fills.
#pragma once

#include <cstdint>
#include <optional>

#include "media/movie.h"

namespace dovu::host {

// Pictures narrower than this open at an integer scale that reaches it.
constexpr std::uint32_t kComfortableWidth = 640;
constexpr unsigned kLargestScale = 8;

// The picture's width on screen at scale 1: its pixels' aspect, when the
// container gives one other than 1:1, widens or narrows it.
std::uint32_t ShownWidth(std::uint32_t width, const Rate &sampleAspect);

// The window's scale: `asked` when given; else the smallest that makes the
// picture at least kComfortableWidth wide (at most kLargestScale), less
// while the window would not fit in `usableWidth` x `usableHeight` (0 when
// the screen's size is unknown), never below 1.
unsigned OpeningScale(std::uint32_t shownWidth, std::uint32_t height, std::optional<unsigned> asked, int usableWidth,
                      int usableHeight);

struct PictureArea {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// As large as the window holds with the picture's aspect kept, centred;
// the bars beside or above it stay black.
PictureArea AreaInWindow(int windowWidth, int windowHeight, std::uint32_t shownWidth, std::uint32_t height);

}  // namespace dovu::host
