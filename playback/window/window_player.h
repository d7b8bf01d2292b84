// SPDX-License-Identifier: BSD-2-Clause
// Plays movies in a window: the window run, beside the play run that writes
// outputs.  It reads each file and loads its module as the play run does
// (StreamModule), decodes every frame in order through the same stream
// decoder, and shows each at its time by the movie's clock; a frame whose
// time is over when it is decoded is not shown.  The keys are ffplay's.
//
// Built without SDL2, the player has no window: every Play says so, and
// the caller decodes instead.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace dovu::host {

// True when this program is built with its window.
bool WindowBuiltIn();

// For --version: "window: SDL 2.26.5", or that the program has none.
std::string WindowVersionLine();

// Why no window can be tried here: "" when DISPLAY or WAYLAND_DISPLAY names
// a display to open one on.
std::string WhyNoDisplay();

struct WindowOptions {
    std::optional<unsigned> scale;  // --scale: 1 to 8; else chosen from the picture and the screen
    double start = 0;               // --start, in seconds of the movie
    bool paused = false;            // --paused: the first frame waits for a key
    std::uint32_t firstFrame = 1;   // --frames: the range played, numbered from 1
    std::uint32_t lastFrame = UINT32_MAX;
    unsigned plays = 1;                        // --loop: times each file plays; 0 for ever
    bool systemColour = false;                 // --system-colour
    std::uint64_t maxPixels = 0;               // --max-pixels: larger pictures are refused; 0 for the player's default
    bool sound = true;                         // --no-sound: false
    std::optional<std::uint32_t> audioStream;  // --audio-stream: the file's stream number; else the first audio track
    std::FILE *log = nullptr;                  // -v: a line for each frame shown or dropped, and a summary
    std::FILE *warnings = stderr;              // the line for sound that cannot be heard; nullptr with -q
    // When the program started, for the time the first frame takes.
    std::chrono::steady_clock::time_point programStart = std::chrono::steady_clock::now();
};

struct WindowOutcome {
    enum class Ending {
        Played,    // to its end (or to a key that asked for the next file)
        Quit,      // q, Esc or the window closed: no further file plays
        Failed,    // `error` says why; the next file plays
        NoWindow,  // no window opens (`error` says why): decode instead
    };
    Ending ending = Ending::Played;
    std::string error;               // one line, beginning with the input's name unless NoWindow
    std::string warning;             // one line, for a damaged file that still played
    std::vector<std::string> notes;  // for -v: what the reader passed over
};

class WindowPlayer {
public:
    explicit WindowPlayer(WindowOptions options);
    ~WindowPlayer();
    WindowPlayer(const WindowPlayer &) = delete;
    WindowPlayer &operator=(const WindowPlayer &) = delete;

    // Plays one file; the window stays open for the next.
    WindowOutcome Play(const std::string &input);

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace dovu::host
