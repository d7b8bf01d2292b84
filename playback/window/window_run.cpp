// SPDX-License-Identifier: BSD-2-Clause
#include "playback/window/window_run.h"

#include <SDL.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <thread>

#include "media/companion_files.h"
#include "media/file_bytes.h"
#include "media/inputs.h"
#include "media/play_messages.h"
#include "playback/stream_module.h"
#include "playback/window/frame_cursor.h"
#include "playback/window/frame_times.h"
#include "playback/window/movie_clock.h"
#include "playback/window/movie_sound.h"
#include "playback/window/play_figures.h"
#include "playback/window/time_text.h"
#include "playback/window/window_geometry.h"

namespace dovu::host {

namespace {

using Ending = WindowOutcome::Ending;

// ffplay's steps: Left/Right 10 s, Down/Up 60 s.
constexpr double kShortSeek = 10;
constexpr double kLongSeek = 60;
// A frame due within this much is shown now rather than waited for.
constexpr double kCloseEnough = 0.001;
// While there is sound the loop wakes at least this often to queue it.
constexpr double kFeedPeriod = 0.02;
// A file of sound alone plays in a black window of this size.
constexpr std::uint32_t kSoundWindowWidth = 640;
constexpr std::uint32_t kSoundWindowHeight = 360;

double ThreadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// An event, or none within `seconds` (infinite while paused).  Events are
// polled a few milliseconds apart, as ffplay polls them, rather than waited
// for in SDL: SDL 2.26's wait wakes itself by sending events to the window
// through a second connection to the X server, and under load a player
// ended on that connection's BadWindow error.
bool WaitForEvent(SDL_Event &event, double seconds) {
    constexpr double kPollPeriod = 0.005;
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        if (SDL_PollEvent(&event) == 1) return true;
        const double left = seconds - SecondsSince(start);
        if (left <= 0) return false;
        std::this_thread::sleep_for(std::chrono::duration<double>(std::min(left, kPollPeriod)));
    }
}

class WindowRun {
public:
    WindowRun(const std::string &input, const WindowOptions &options, Screen &screen, const DecodeDelay &delay,
              bool &firstShown)
        : input_(input),
          name_(std::filesystem::path(input).filename().string()),
          options_(options),
          screen_(screen),
          delay_(delay),
          firstShown_(firstShown) {}

    WindowOutcome Run();

private:
    bool Fail(const std::string &message) {
        outcome_.ending = Ending::Failed;
        outcome_.error = input_ + ": " + message;
        return false;
    }
    bool Open();
    bool OpenSound();
    bool Start();
    bool Begin();
    bool Loop();
    bool PlaySoundAlone();
    bool HandleSoundKey(SDL_Keycode key);
    bool SeekSoundTo(double seconds);
    bool Handle(const SDL_Event &event);
    bool HandleKey(SDL_Keycode key);
    bool DecodeNext();
    bool SeekTo(std::uint32_t frame);
    bool SeekBy(double seconds);
    bool Step();
    std::uint32_t InRange(std::uint32_t frame) const { return std::clamp(frame, first_, last_); }
    void TogglePause();
    bool Wait(double seconds);
    void Show();
    void ShowTitle();
    void Note(const char *format, ...) __attribute__((format(printf, 2, 3)));
    void Summarise();

    const std::string &input_;
    const std::string name_;
    const WindowOptions &options_;
    Screen &screen_;
    const DecodeDelay &delay_;
    bool &firstShown_;
    WindowOutcome outcome_;

    MappedFile mapped_;
    std::optional<Movie> movie_;
    StreamModule module_;
    std::unique_ptr<FrameTimes> times_;
    std::unique_ptr<FrameCursor> cursor_;
    std::unique_ptr<MovieSound> sound_;
    MovieClock clock_{nullptr};
    std::uint32_t first_ = 1;  // the range played (--frames)
    std::uint32_t last_ = 1;
    std::uint32_t startFrame_ = 1;
    std::uint32_t shown_ = 0;  // the frame on screen
    bool ahead_ = false;       // the cursor holds the next frame, decoded and not yet shown
    unsigned plays_ = 1;       // this play of the file, from 1
    PlayFigures figures_;
    std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
};

void WindowRun::Note(const char *format, ...) {
    if (options_.log == nullptr) return;
    std::fprintf(options_.log, "dovuplay: note: %s: ", input_.c_str());
    va_list arguments;
    va_start(arguments, format);
    std::vfprintf(options_.log, format, arguments);
    va_end(arguments);
    std::fputc('\n', options_.log);
}

WindowOutcome WindowRun::Run() {
    if (Open()) {
        // The first picture is on screen before the sound opens, which may
        // take a sound server a while.
        const bool played = cursor_ ? Start() && OpenSound() && Begin() && Loop() : OpenSound() && PlaySoundAlone();
        if (played) outcome_.ending = Ending::Played;
    }
    if (outcome_.ending == Ending::Played || outcome_.ending == Ending::Quit) {
        Summarise();
        const std::string damage = !movie_->damage.empty() ? movie_->damage : cursor_ ? cursor_->damage() : "";
        if (!damage.empty()) {
            outcome_.warning = DamageWarning(input_, damage,
                                             CountsOfRun(movie_->video, true, cursor_ ? cursor_->furthestFrame() : 0,
                                                         cursor_ ? cursor_->incompleteFrames() : 0));
        }
        const std::string soundDamage = sound_ ? sound_->DamageText() : "";
        if (!soundDamage.empty()) {
            outcome_.warning =
                outcome_.warning.empty() ? input_ + ": " + soundDamage : outcome_.warning + "; and " + soundDamage;
        }
    }
    return outcome_;
}

// The file read and its module loaded, as for the play run.
bool WindowRun::Open() {
    std::string error;
    if (!mapped_.Open(input_, error)) return Fail("cannot open: " + error);
    // The files beside the input, for a header kept in a resource fork; a
    // pipe has none.
    SiblingFiles companions(input_);
    MovieReadResult read = ReadMovie(mapped_.bytes(), mapped_.IsFile(input_) ? &companions : nullptr);
    if (!read.movie) return Fail(read.error);
    movie_ = std::move(read.movie);
    outcome_.notes = movie_->notes;
    const VideoTrack &track = movie_->video;
    // A file of sound alone plays its sound, as ffplay plays it.
    if (!track.present && !movie_->audio.empty() && options_.sound) return true;
    if (!track.refusal.empty()) return Fail(track.refusal);
    if (!module_.Load(track.format, error)) return Fail(error);
    if (track.frameCount == 0) {
        if (!movie_->damage.empty()) return Fail("damaged (" + movie_->damage + ") and holds no whole frame");
        return Fail("the video stream has no frames");
    }
    const std::uint64_t maxPixels = options_.maxPixels != 0 ? options_.maxPixels : kDefaultMaxPixels;
    if (std::string refusal = CheckPixelCount(track.format, maxPixels); !refusal.empty()) return Fail(refusal);
    times_ = std::make_unique<FrameTimes>(track);
    if (times_->rateAssumed())
        Note("the file gives no frame rate: %u frames a second assumed", FrameTimes::kAssumedRate);
    auto opener = [this](std::string &openError) {
        return module_.OpenDecoder(movie_->video.format, options_.systemColour, openError);
    };
    cursor_ = std::make_unique<FrameCursor>(track, mapped_.bytes(), module_.moduleName(), std::move(opener));
    if (options_.firstFrame > track.frameCount) {
        return Fail("--frames starts at frame " + std::to_string(options_.firstFrame) + " but the file has " +
                    std::to_string(track.frameCount) + " frames");
    }
    first_ = std::max<std::uint32_t>(1, options_.firstFrame);
    last_ = std::min(options_.lastFrame, track.frameCount);
    startFrame_ = options_.start > 0 ? InRange(times_->FrameAt(options_.start)) : first_;
    // From here on the file is read mostly in play order.
    mapped_.ReadInOrder();
    return true;
}

// The track asked for, or the first; a movie whose sound cannot be heard
// plays silently, saying so once.
bool WindowRun::OpenSound() {
    if (!options_.sound) return true;
    std::string error;
    bool refused = false;
    sound_ = MovieSound::Open(*movie_, mapped_.bytes(), options_.audioStream, error, refused);
    if (!sound_ && !error.empty()) {
        if (!refused) return Fail(error);
        if (!cursor_) return Fail("the sound cannot be played: " + error);
        if (options_.warnings != nullptr) {
            std::fprintf(options_.warnings,
                         "dovuplay: warning: %s: the sound cannot be played (%s); playing without it\n", input_.c_str(),
                         error.c_str());
        }
    }
    clock_ = MovieClock(sound_.get());
    if (sound_) Note("sound: stream %u", sound_->stream());
    return true;
}

// The first frame decoded (the module sees the stream before any window
// opens), then the window made ready and the frame shown, the clock
// standing at its time.
bool WindowRun::Start() {
    if (!cursor_->SeekTo(startFrame_)) return Fail(cursor_->error());
    const VideoTrack &track = movie_->video;
    const std::uint32_t width = static_cast<std::uint32_t>(track.format.width);
    const std::uint32_t height = static_cast<std::uint32_t>(track.format.height);
    std::string error;
    if (!screen_.Prepare(name_, width, height, ShownWidth(width, track.sampleAspect), options_.scale, error)) {
        outcome_.ending = Ending::NoWindow;
        outcome_.error = error;
        return false;
    }
    clock_.Pause(true);
    clock_.Set(times_->Start(startFrame_));
    Show();
    return true;
}

// The clock, and the sound with it, from the first frame's time on.
bool WindowRun::Begin() {
    clock_.Pause(true);
    clock_.Set(times_->Start(shown_));
    clock_.Pause(options_.paused);
    ShowTitle();
    return true;
}

// Until the movie's end, a key that ends it, or a failure.
bool WindowRun::Loop() {
    for (;;) {
        clock_.Feed();
        if (!clock_.paused() && !ahead_ && cursor_->frame() < last_) {
            if (!DecodeNext()) return false;
            const double now = clock_.Now();
            if (now >= times_->End(cursor_->frame())) {
                figures_.Dropped();
                Note("frame %u dropped: due at %.3f s, %s %.3f s", cursor_->frame(), times_->Start(cursor_->frame()),
                     clock_.name(), now);
            } else {
                ahead_ = true;
            }
            // Keys are read between frames however late decoding runs.
            if (!Wait(0)) return false;
            continue;
        }
        double wait = std::numeric_limits<double>::infinity();
        if (!clock_.paused()) {
            wait = (ahead_ ? times_->Start(cursor_->frame()) : times_->End(cursor_->frame())) - clock_.Now();
        }
        if (wait <= kCloseEnough && ahead_) {
            Show();
            continue;
        }
        if (wait <= kCloseEnough && !clock_.hearing()) {
            // The last frame's time is over, and all the sound heard.
            if (options_.plays != 0 && plays_ >= options_.plays) return true;
            ++plays_;
            if (!SeekTo(startFrame_)) return false;
            continue;
        }
        if (clock_.hearing() && !clock_.paused()) wait = std::clamp(wait, 0.0, kFeedPeriod);
        if (!Wait(wait)) return false;
    }
}

// Handles the events that come within `seconds`; false when the run ends.
bool WindowRun::Wait(double seconds) {
    SDL_Event event;
    if (!WaitForEvent(event, seconds)) return true;
    if (!Handle(event)) return false;
    while (SDL_PollEvent(&event)) {
        if (!Handle(event)) return false;
    }
    return true;
}

// A file of sound alone: a black window of the file's name, the sound's keys.
bool WindowRun::PlaySoundAlone() {
    std::string error;
    if (!screen_.Prepare(name_, kSoundWindowWidth, kSoundWindowHeight, kSoundWindowWidth, 1u, error)) {
        outcome_.ending = Ending::NoWindow;
        outcome_.error = error;
        return false;
    }
    screen_.Upload(std::vector<std::uint8_t>(std::size_t{kSoundWindowWidth} * kSoundWindowHeight * 3, 0));
    screen_.Draw();
    clock_.Pause(true);
    clock_.Set(options_.start);
    clock_.Pause(options_.paused);
    ShowTitle();
    for (;;) {
        clock_.Feed();
        if (!clock_.paused() && !clock_.hearing()) {
            if (options_.plays != 0 && plays_ >= options_.plays) return true;
            ++plays_;
            SeekSoundTo(options_.start);
        }
        if (!Wait(clock_.paused() ? std::numeric_limits<double>::infinity() : kFeedPeriod)) return false;
    }
}

// The sound heard from `seconds` on; its end ends the file.
bool WindowRun::SeekSoundTo(double seconds) {
    clock_.Set(std::max(0.0, seconds));
    if (clock_.paused()) ShowTitle();
    return true;
}

// False when the run ends: a key to quit, the window closed, a failure.
bool WindowRun::Handle(const SDL_Event &event) {
    switch (event.type) {
        case SDL_QUIT: outcome_.ending = Ending::Quit; return false;
        case SDL_KEYDOWN: return HandleKey(event.key.keysym.sym);
        case SDL_MOUSEBUTTONDOWN:
            if (event.button.button == SDL_BUTTON_LEFT && event.button.clicks == 2) {
                screen_.ToggleFullScreen();
                screen_.Draw();
            }
            return true;
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_EXPOSED || event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                screen_.Draw();
            }
            return true;
        default: return true;
    }
}

bool WindowRun::HandleKey(SDL_Keycode key) {
    if (sound_) {
        switch (key) {
            case SDLK_m: sound_->output().ToggleMute(); return true;
            case SDLK_9: sound_->output().Louder(-1); return true;
            case SDLK_0: sound_->output().Louder(1); return true;
            case SDLK_a:
                if (sound_->NextTrack(clock_.Now())) Note("sound: stream %u", sound_->stream());
                return true;
            default: break;
        }
    }
    if (!cursor_) return HandleSoundKey(key);
    switch (key) {
        case SDLK_q:
        case SDLK_ESCAPE: outcome_.ending = Ending::Quit; return false;
        case SDLK_SPACE:
        case SDLK_p: TogglePause(); return true;
        case SDLK_s: return Step();
        case SDLK_f:
            screen_.ToggleFullScreen();
            screen_.Draw();
            return true;
        case SDLK_LEFT: return SeekBy(-kShortSeek);
        case SDLK_RIGHT: return SeekBy(kShortSeek);
        case SDLK_DOWN: return SeekBy(-kLongSeek);
        case SDLK_UP: return SeekBy(kLongSeek);
        case SDLK_HOME: return SeekTo(first_);
        case SDLK_END: return SeekTo(last_);
        default: return true;
    }
}

// The keys of a file of sound alone: seeks from the time heard.
bool WindowRun::HandleSoundKey(SDL_Keycode key) {
    switch (key) {
        case SDLK_q:
        case SDLK_ESCAPE: outcome_.ending = Ending::Quit; return false;
        case SDLK_SPACE:
        case SDLK_p: TogglePause(); return true;
        case SDLK_f:
            screen_.ToggleFullScreen();
            screen_.Draw();
            return true;
        case SDLK_LEFT: return SeekSoundTo(clock_.Now() - kShortSeek);
        case SDLK_RIGHT: return SeekSoundTo(clock_.Now() + kShortSeek);
        case SDLK_DOWN: return SeekSoundTo(clock_.Now() - kLongSeek);
        case SDLK_UP: return SeekSoundTo(clock_.Now() + kLongSeek);
        case SDLK_HOME: return SeekSoundTo(0);
        default: return true;
    }
}

bool WindowRun::DecodeNext() {
    const std::uint32_t frame = cursor_->frame() + 1;
    if (delay_.every != 0 && frame % delay_.every == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(delay_.milliseconds));
    }
    const double before = ThreadCpuSeconds();
    const bool decoded = cursor_->Next();
    figures_.Decoded(ThreadCpuSeconds() - before);
    return decoded || Fail(cursor_->error());
}

// The frame shown, from the key frame at or before it, the clock set to
// its time; a paused movie stays paused.
bool WindowRun::SeekTo(std::uint32_t frame) {
    const double before = ThreadCpuSeconds();
    const bool decoded = cursor_->SeekTo(frame);
    figures_.SeekDecoded(ThreadCpuSeconds() - before);
    if (!decoded) return Fail(cursor_->error());
    clock_.Set(times_->Start(frame));
    Show();
    if (clock_.paused()) ShowTitle();
    return true;
}

// From the time of the frame on screen; the first and the last frame bound it.
bool WindowRun::SeekBy(double seconds) {
    const double target = std::max(0.0, times_->Start(shown_) + seconds);
    return SeekTo(InRange(times_->FrameAt(target)));
}

// The next frame, and the movie paused at it.
bool WindowRun::Step() {
    clock_.Pause(true);
    if (!ahead_) {
        if (cursor_->frame() >= last_) {
            ShowTitle();
            return true;
        }
        if (!DecodeNext()) return false;
    }
    clock_.Set(times_->Start(cursor_->frame()));
    Show();
    ShowTitle();
    return true;
}

void WindowRun::TogglePause() {
    clock_.Pause(!clock_.paused());
    ShowTitle();
}

// The cursor's frame on screen.
void WindowRun::Show() {
    const double before = ThreadCpuSeconds();
    screen_.Upload(cursor_->picture());
    figures_.Uploaded(ThreadCpuSeconds() - before);
    screen_.Draw();
    ahead_ = false;
    shown_ = cursor_->frame();
    const double due = times_->Start(shown_);
    const double now = clock_.Now();
    figures_.Shown(due, now);
    Note("frame %u shown: due at %.3f s, %s %.3f s", shown_, due, clock_.name(), now);
    if (!firstShown_) {
        firstShown_ = true;
        Note("the first frame is on screen %.0f ms after the start", SecondsSince(options_.programStart) * 1000);
    }
}

// The file's name; while paused the frame on screen and its time too.
void WindowRun::ShowTitle() {
    if (!clock_.paused()) {
        screen_.SetTitle(name_);
        return;
    }
    if (!cursor_) {
        screen_.SetTitle(name_ + " - " + TimeText(clock_.Now()) + " (paused)");
        return;
    }
    screen_.SetTitle(name_ + " - frame " + std::to_string(shown_) + " of " + std::to_string(cursor_->frames()) + ", " +
                     TimeText(times_->Start(shown_)) + " (paused)");
}

void WindowRun::Summarise() {
    const double seconds = SecondsSince(started_);
    if (!cursor_) return;
    Note("%s", figures_.Summary(seconds).c_str());
}

}  // namespace

DecodeDelay DecodeDelayFromEnvironment() {
    DecodeDelay delay;
    const char *text = std::getenv("DOVU_TEST_DECODE_DELAY");
    unsigned milliseconds = 0;
    unsigned every = 0;
    char end = 0;
    if (text != nullptr && std::sscanf(text, "%u:%u%c", &milliseconds, &every, &end) == 2 && every != 0) {
        delay.milliseconds = milliseconds;
        delay.every = every;
    }
    return delay;
}

WindowOutcome PlayFileInWindow(const std::string &input, const WindowOptions &options, Screen &screen,
                               const DecodeDelay &delay, bool &firstShown) {
    return WindowRun(input, options, screen, delay, firstShown).Run();
}

}  // namespace dovu::host
