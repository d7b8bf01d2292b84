// SPDX-License-Identifier: BSD-2-Clause
// A movie's sound through SDL's audio: the decoder's PCM queued a little
// ahead of what is heard, and the clock of what is heard, which the
// pictures follow when there is sound.  The samples go out as the decoder
// gives them (24-bit integers widened to 32 bits and 64-bit floats
// narrowed to 32, the forms SDL takes); the volume scales them through
// SDL's mixer, and at full volume they are copied untouched.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace dovu::host {

// The PCM queued: interleaved frames, little-endian.
struct SoundFormat {
    std::uint16_t channels = 0;
    std::uint32_t sampleRate = 0;
    std::uint16_t bits = 16;  // 8 (offset binary), 16, 24, 32; 32 or 64 for floats
    bool isFloat = false;

    std::uint32_t frameBytes() const { return std::uint32_t{channels} * (bits / 8u); }
};

class SoundOutput {
public:
    // Opens SDL's audio device for the format, paused; nullptr and SDL's
    // reason when it cannot.
    static std::unique_ptr<SoundOutput> Open(const SoundFormat &format, std::string &error);
    ~SoundOutput();
    SoundOutput(const SoundOutput &) = delete;
    SoundOutput &operator=(const SoundOutput &) = delete;

    // Forgets what is queued: the sound queued next is heard from `seconds`.
    void Restart(double seconds);
    // Queues whole frames of the format opened.
    void Queue(const std::uint8_t *bytes, std::size_t size);
    // Seconds of sound queued and not yet handed to the device.
    double Ahead() const;
    // The time of the sound heard now: where the queue began, the frames
    // the device has taken from it less the buffer it is playing, and the
    // time since it took that buffer (the device takes a buffer at a time),
    // at most the buffer's length.  It stands still while paused.
    double Clock() const;
    // True once the device has played all that was queued.
    bool Drained() const;
    void Pause(bool paused);
    bool paused() const { return paused_; }
    const SoundFormat &format() const { return format_; }

    // ffplay's steps: 0.75 dB a press, from full volume down to silence.
    void Louder(int steps);
    void ToggleMute() { muted_ = !muted_; }
    bool muted() const { return muted_; }
    double volumeDecibels() const { return decibels_; }

private:
    SoundOutput() = default;

    std::uint32_t device_ = 0;
    SoundFormat format_;
    std::uint32_t outFrameBytes_ = 0;  // of the frames the device takes
    std::uint16_t sdlFormat_ = 0;
    std::uint32_t deviceFrames_ = 0;  // of one device buffer
    double startSeconds_ = 0;
    std::uint64_t queuedFrames_ = 0;  // since the restart
    bool paused_ = true;
    double pausedClock_ = 0;
    // The frames taken from the queue when last looked at, and since when.
    mutable std::uint64_t taken_ = 0;
    mutable std::chrono::steady_clock::time_point takenAt_ = std::chrono::steady_clock::now();
    double decibels_ = 0;
    int volume_ = 128;  // SDL's scale: 128 is full
    bool muted_ = false;
    std::vector<std::uint8_t> converted_;
    std::vector<std::uint8_t> scaled_;
};

}  // namespace dovu::host
