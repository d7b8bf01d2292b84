// SPDX-License-Identifier: BSD-2-Clause
#include "playback/window/sound_output.h"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace dovu::host {

namespace {

// Converts and scales PCM on its way into SDL's queue, and works out the time heard from how much
// of that queue is left. Open settles the device's format; Restart then gives the movie time of
// the next frame queued, and Queue adds frames and counts them. Clock, Drained and Pause share
// that count, the frames last seen taken and the moment this was seen, so Clock notices a buffer
// leaving the queue only when it is called. The device starts paused: nothing is heard before
// Pause(false).
constexpr double kVolumeStep = 0.75;     // dB, as ffplay steps it
constexpr double kSilentDecibels = -60;  // below this, silence
constexpr int kFullVolume = SDL_MIX_MAXVOLUME;

// Standard error sent to /dev/null for as long as it lives.
class QuietStandardError {
public:
    QuietStandardError() {
        // Text still buffered goes to the real standard error before the descriptor is switched.
        std::fflush(stderr);
        saved_ = dup(STDERR_FILENO);
        const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (saved_ >= 0 && null >= 0) dup2(null, STDERR_FILENO);
        if (null >= 0) close(null);
    }
    ~QuietStandardError() {
        // Without a saved copy the constructor redirected nothing, so there is nothing to put
        // back.
        if (saved_ < 0) return;
        dup2(saved_, STDERR_FILENO);
        close(saved_);
    }
    QuietStandardError(const QuietStandardError &) = delete;
    QuietStandardError &operator=(const QuietStandardError &) = delete;

private:
    int saved_ = -1;
};

}  // namespace

std::unique_ptr<SoundOutput> SoundOutput::Open(const SoundFormat &format, std::string &error) {
    std::unique_ptr<SoundOutput> output(new SoundOutput());
    output->format_ = format;
    SDL_AudioSpec wanted{};
    wanted.freq = static_cast<int>(format.sampleRate);
    wanted.channels = static_cast<std::uint8_t>(std::min<std::uint16_t>(format.channels, 255));
    if (format.isFloat) {
        wanted.format = AUDIO_F32LSB;
    } else if (format.bits == 8) {
        wanted.format = AUDIO_U8;
    } else if (format.bits == 16) {
        wanted.format = AUDIO_S16LSB;
    } else {
        wanted.format = AUDIO_S32LSB;
    }
    // About 20 ms a buffer, a power of two as SDL prefers.
    std::uint16_t samples = 256;
    while (samples < 4096 && samples < format.sampleRate / 50) samples *= 2;
    // At 48000 Hz the loop stops at 1024, the first power of two not below 960 (48000 / 50): 21.3
    // ms.
    wanted.samples = samples;
    wanted.callback = nullptr;  // queued with SDL_QueueAudio
    // Refused before SDL's audio is started, so there is no subsystem to release; device_ is still
    // 0 and the destructor does nothing.
    if (format.channels == 0 || format.channels > 8 || format.sampleRate == 0) {
        error = "SDL plays no sound of " + std::to_string(format.channels) + " channels at " +
                std::to_string(format.sampleRate) + " Hz";
        return nullptr;
    }
    SDL_AudioSpec obtained{};
    {
        // The sound libraries SDL tries (ALSA's above all) write their own
        // complaints to standard error; SDL's answer is the one line said.
        QuietStandardError quiet;
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            error = std::string("SDL opens no sound: ") + SDL_GetError();
            return nullptr;
        }
        // The 0 allows no change of format: SDL converts for the hardware itself, and queue sizes
        // stay in the wanted format's bytes.
        output->device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    }
    if (output->device_ == 0) {
        error = std::string("SDL opens no sound device: ") + SDL_GetError();
        // The destructor skips a zero device_, so the subsystem is released here, after the error
        // text has been read.
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    output->sdlFormat_ = wanted.format;
    // Differs from format_.frameBytes() when samples are converted: 24-bit stereo comes in at 6
    // bytes a frame and goes out at 8.
    output->outFrameBytes_ = std::uint32_t{format.channels} * (SDL_AUDIO_BITSIZE(wanted.format) / 8u);
    output->deviceFrames_ = obtained.samples;
    return output;
}

SoundOutput::~SoundOutput() {
    if (device_ == 0) return;
    SDL_CloseAudioDevice(device_);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SoundOutput::Restart(double seconds) {
    SDL_ClearQueuedAudio(device_);
    startSeconds_ = seconds;
    queuedFrames_ = 0;
    taken_ = 0;
    takenAt_ = std::chrono::steady_clock::now();
    pausedClock_ = seconds;
}

void SoundOutput::Queue(const std::uint8_t *bytes, std::size_t size) {
    // Bytes after the last whole frame are left out.
    const std::size_t frames = size / format_.frameBytes();
    if (frames == 0) return;
    const std::uint8_t *out = bytes;
    std::size_t outSize = frames * outFrameBytes_;
    if (format_.bits == 24 || (format_.isFloat && format_.bits == 64)) {
        // The forms SDL does not take, in those it does.
        converted_.resize(outSize);
        const std::size_t samples = frames * format_.channels;
        for (std::size_t i = 0; i < samples; ++i) {
            if (format_.bits == 24) {
                // The 24 bits go to the top of the 32, which keeps the loudness: 0x123456 becomes
                // 0x12345600.
                const std::uint32_t value = std::uint32_t{bytes[3 * i]} << 8 | std::uint32_t{bytes[3 * i + 1]} << 16 |
                                            std::uint32_t{bytes[3 * i + 2]} << 24;
                std::memcpy(&converted_[4 * i], &value, 4);
            } else {
                double value = 0;
                std::memcpy(&value, bytes + 8 * i, 8);
                const float narrowed = static_cast<float>(value);
                std::memcpy(&converted_[4 * i], &narrowed, 4);
            }
        }
        out = converted_.data();
    }
    if (muted_ || volume_ < kFullVolume) {
        // SDL_MixAudioFormat adds to what the buffer holds, so it must start as silence, which for
        // unsigned 8-bit samples is 0x80, not 0. Muted sound is queued as that silence, so the
        // clock keeps running.
        scaled_.assign(outSize, 0);
        if (sdlFormat_ == AUDIO_U8) std::fill(scaled_.begin(), scaled_.end(), std::uint8_t{0x80});
        if (!muted_ && volume_ > 0) {
            SDL_MixAudioFormat(scaled_.data(), out, sdlFormat_, static_cast<std::uint32_t>(outSize), volume_);
        }
        out = scaled_.data();
    }
    SDL_QueueAudio(device_, out, static_cast<std::uint32_t>(outSize));
    queuedFrames_ += frames;
}

double SoundOutput::Ahead() const {
    return static_cast<double>(SDL_GetQueuedAudioSize(device_) / outFrameBytes_) / format_.sampleRate;
}

double SoundOutput::Clock() const {
    if (paused_) return pausedClock_;
    const auto now = std::chrono::steady_clock::now();
    const std::uint64_t waiting = SDL_GetQueuedAudioSize(device_) / outFrameBytes_;
    // Example at 48000 Hz with 1024-frame buffers: 4800 queued and 1728 waiting make 3072 taken,
    // of which 2048 count as played (42.7 ms); the time since the last take adds up to 21.3 ms.
    const std::uint64_t taken = queuedFrames_ > waiting ? queuedFrames_ - waiting : 0;
    if (taken != taken_) {
        taken_ = taken;
        takenAt_ = now;
    }
    if (taken == 0) return startSeconds_;
    const double buffer = static_cast<double>(deviceFrames_) / format_.sampleRate;
    const double played = static_cast<double>(taken > deviceFrames_ ? taken - deviceFrames_ : 0) / format_.sampleRate;
    const double since = std::chrono::duration<double>(now - takenAt_).count();
    return startSeconds_ + played + std::min(since, buffer);
}

bool SoundOutput::Drained() const {
    if (SDL_GetQueuedAudioSize(device_) != 0) return false;
    const double buffer = static_cast<double>(deviceFrames_) / format_.sampleRate;
    // Clock() runs first and refreshes takenAt_, which the second test reads. That test also
    // settles the case where rounding leaves the capped clock a hair short of the end.
    return Clock() >= startSeconds_ + static_cast<double>(queuedFrames_) / format_.sampleRate ||
           (!paused_ && std::chrono::duration<double>(std::chrono::steady_clock::now() - takenAt_).count() >= buffer);
}

void SoundOutput::Pause(bool paused) {
    // A repeated Pause(false) would otherwise set takenAt_ from an old pausedClock_ and make the
    // clock jump.
    if (paused == paused_) return;
    if (paused) {
        // Read while paused_ is still false; afterwards Clock() only returns pausedClock_.
        pausedClock_ = Clock();
    } else {
        // On from where it stood: the part of the buffer heard before the
        // pause counts as heard.
        const double taken = static_cast<double>(taken_ > deviceFrames_ ? taken_ - deviceFrames_ : 0);
        const double heard = std::max(0.0, pausedClock_ - startSeconds_ - taken / format_.sampleRate);
        takenAt_ =
            std::chrono::steady_clock::now() -
            std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(heard));
    }
    paused_ = paused;
    SDL_PauseAudioDevice(device_, paused ? 1 : 0);
}

void SoundOutput::Louder(int steps) {
    // Applies to sound queued from now on; what is already in the queue keeps its loudness. Eight
    // steps down are -6 dB, a volume of 64 out of 128.
    decibels_ = std::clamp(decibels_ + steps * kVolumeStep, kSilentDecibels, 0.0);
    volume_ =
        decibels_ <= kSilentDecibels ? 0 : static_cast<int>(std::lround(kFullVolume * std::pow(10.0, decibels_ / 20)));
}

}  // namespace dovu::host
