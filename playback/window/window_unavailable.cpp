// SPDX-License-Identifier: BSD-2-Clause
// The player built without SDL2: no window, so every file is decoded instead.
#include "playback/window/window_player.h"

namespace dovu::host {

bool WindowBuiltIn() { return false; }

std::string WindowVersionLine() { return "window: none (built without SDL2)"; }

struct WindowPlayer::State {};

WindowPlayer::WindowPlayer(WindowOptions) {}
WindowPlayer::~WindowPlayer() = default;

WindowOutcome WindowPlayer::Play(const std::string &) {
    WindowOutcome outcome;
    outcome.ending = WindowOutcome::Ending::NoWindow;
    outcome.error = "this dovuplay is built without its window (SDL2)";
    return outcome;
}

}  // namespace dovu::host
