// SPDX-License-Identifier: BSD-2-Clause
// One file in the window, from its first frame to its end (or a key that
// ends it): the loop that decodes each frame ahead of its time, waits for
// the time or a key, and shows the frame, or passes over one whose time
// is over.
#pragma once

#include <cstdint>
#include <string>

#include "playback/window/screen.h"
#include "playback/window/window_player.h"

namespace dovu::host {

// A test hook: `milliseconds` of sleep before each frame whose number is a
// multiple of `every`, to make decoding slow on purpose (from
// DOVU_TEST_DECODE_DELAY=MS:EVERY).
struct DecodeDelay {
    unsigned milliseconds = 0;
    std::uint32_t every = 0;
};

// Reads DOVU_TEST_DECODE_DELAY; no delay when it is not set or not MS:EVERY.
DecodeDelay DecodeDelayFromEnvironment();

// `firstShown`: whether any frame of the run is on screen yet, for the
// note on how long the first one took.
WindowOutcome PlayFileInWindow(const std::string &input, const WindowOptions &options, Screen &screen,
                               const DecodeDelay &delay, bool &firstShown);

}  // namespace dovu::host
