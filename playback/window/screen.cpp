// SPDX-License-Identifier: BSD-2-Clause
#include "playback/window/screen.h"

#include <SDL.h>

#include "playback/window/window_geometry.h"

namespace dovu::host {

namespace {

std::string SdlError(const char *what) { return std::string(what) + ": " + SDL_GetError(); }

}  // namespace

std::unique_ptr<Screen> Screen::Open(std::string &error) {
    // The program's own handlers see SIGINT and SIGTERM, as in every run.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // SDL's software renderer unless SDL_RENDER_DRIVER names another: it is
    // ready in a few milliseconds where OpenGL takes about a hundred to
    // start, and it costs about 2 ms of CPU a 1920x1080 frame, which the
    // OpenGL renderer of a display without a GPU (llvmpipe) takes 28 for.
    // Its window surface is a plain one, not another renderer's texture.
    SDL_SetHintWithPriority(SDL_HINT_RENDER_DRIVER, "software", SDL_HINT_DEFAULT);
    SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        error = SdlError("SDL opens no video");
        return nullptr;
    }
    return std::unique_ptr<Screen>(new Screen());
}

Screen::~Screen() {
    if (texture_ != nullptr) SDL_DestroyTexture(texture_);
    if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
    if (window_ != nullptr) SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    SDL_Quit();
}

bool Screen::Prepare(const std::string &title, std::uint32_t width, std::uint32_t height, std::uint32_t shownWidth,
                     std::optional<unsigned> scale, std::string &error) {
    SDL_Rect usable{0, 0, 0, 0};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) usable = {0, 0, 0, 0};
    const unsigned chosen = OpeningScale(shownWidth, height, scale, usable.w, usable.h);
    const int windowWidth = static_cast<int>(shownWidth * chosen);
    const int windowHeight = static_cast<int>(height * chosen);
    if (window_ == nullptr) {
        window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, windowWidth,
                                   windowHeight, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
        if (window_ == nullptr) {
            error = SdlError("SDL opens no window");
            return false;
        }
        renderer_ = SDL_CreateRenderer(window_, -1, 0);
        if (renderer_ == nullptr) {
            error = SdlError("SDL draws in no window");
            return false;
        }
    } else {
        SDL_SetWindowTitle(window_, title.c_str());
        if (!fullScreen_) SDL_SetWindowSize(window_, windowWidth, windowHeight);
    }
    if (texture_ != nullptr) SDL_DestroyTexture(texture_);
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_BGR24, SDL_TEXTUREACCESS_STREAMING, static_cast<int>(width),
                                 static_cast<int>(height));
    if (texture_ == nullptr) {
        error = SdlError("SDL makes no texture of the picture's size");
        return false;
    }
    SDL_SetTextureScaleMode(texture_, SDL_ScaleModeNearest);
    width_ = width;
    height_ = height;
    shownWidth_ = shownWidth;
    return true;
}

void Screen::SetTitle(const std::string &title) { SDL_SetWindowTitle(window_, title.c_str()); }

void Screen::Upload(const std::vector<std::uint8_t> &picture) {
    SDL_UpdateTexture(texture_, nullptr, picture.data(), static_cast<int>(width_ * 3));
}

void Screen::Draw() {
    int outputWidth = 0;
    int outputHeight = 0;
    SDL_GetRendererOutputSize(renderer_, &outputWidth, &outputHeight);
    const PictureArea area = AreaInWindow(outputWidth, outputHeight, shownWidth_, height_);
    const SDL_Rect target{area.x, area.y, area.width, area.height};
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, texture_, nullptr, &target);
    SDL_RenderPresent(renderer_);
}

void Screen::ToggleFullScreen() {
    fullScreen_ = !fullScreen_;
    SDL_SetWindowFullscreen(window_, fullScreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

}  // namespace dovu::host
