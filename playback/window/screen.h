// SPDX-License-Identifier: BSD-2-Clause
// The window a movie plays in (SDL2): one window and renderer for every
// file of a run, and per movie one streaming texture in the pictures' own
// format, BGR24 (blue, green, red bytes), so that no colour conversion of
// ours comes between the decoder's picture and the screen.  The picture
// fills as much of the window as it can with its aspect kept; it is
// sampled at the nearest pixel, so integer scales stay sharp.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

namespace dovu::host {

class Screen {
public:
    // Starts SDL's video; nullptr and SDL's reason when there is none.
    static std::unique_ptr<Screen> Open(std::string &error);
    ~Screen();
    Screen(const Screen &) = delete;
    Screen &operator=(const Screen &) = delete;

    // Makes ready for a movie of `width` x `height` pictures shown
    // `shownWidth` wide: the window opened (the first time) or resized to
    // the movie's scale (unless it is full screen), a texture of that size.
    bool Prepare(const std::string &title, std::uint32_t width, std::uint32_t height, std::uint32_t shownWidth,
                 std::optional<unsigned> scale, std::string &error);

    void SetTitle(const std::string &title);
    // The picture into the texture; Draw puts it on screen.
    void Upload(const std::vector<std::uint8_t> &picture);
    void Draw();
    void ToggleFullScreen();

private:
    Screen() = default;

    SDL_Window *window_ = nullptr;
    SDL_Renderer *renderer_ = nullptr;
    SDL_Texture *texture_ = nullptr;
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
    std::uint32_t shownWidth_ = 0;
    bool fullScreen_ = false;
};

}  // namespace dovu::host
