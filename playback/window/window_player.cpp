// SPDX-License-Identifier: BSD-2-Clause
#include "playback/window/window_player.h"

#include <SDL.h>

#include "playback/window/window_run.h"

namespace dovu::host {

// Keeps what the files of a run share and passes each file to PlayFileInWindow. The screen is
// opened by the first Play and reused by later ones. Once it has failed, its reason is kept and
// later calls return NoWindow with it.
bool WindowBuiltIn() { return true; }

std::string WindowVersionLine() {
    SDL_version linked{};
    SDL_GetVersion(&linked);
    return "window: SDL " + std::to_string(linked.major) + "." + std::to_string(linked.minor) + "." +
           std::to_string(linked.patch);
}

struct WindowPlayer::State {
    WindowOptions options;
    DecodeDelay delay = DecodeDelayFromEnvironment();
    std::unique_ptr<Screen> screen;
    std::string noScreen;  // why SDL opened none, once it has failed
    // Passed by reference to each file's run, so the first frame's time is noted once for the
    // player, not once per file.
    bool firstShown = false;
};

WindowPlayer::WindowPlayer(WindowOptions options) : state_(std::make_unique<State>()) {
    state_->options = std::move(options);
}
// Defined here because unique_ptr needs the complete State to delete it.
WindowPlayer::~WindowPlayer() = default;

WindowOutcome WindowPlayer::Play(const std::string &input) {
    WindowOutcome outcome;
    if (!state_->screen && state_->noScreen.empty()) state_->screen = Screen::Open(state_->noScreen);
    if (!state_->screen) {
        outcome.ending = WindowOutcome::Ending::NoWindow;
        outcome.error = state_->noScreen;
        return outcome;
    }
    outcome = PlayFileInWindow(input, state_->options, *state_->screen, state_->delay, state_->firstShown);
    // A window that could not open is not tried again for the next file.
    if (outcome.ending == WindowOutcome::Ending::NoWindow) {
        state_->noScreen = outcome.error;
        state_->screen.reset();
    }
    return outcome;
}

}  // namespace dovu::host
