// SPDX-License-Identifier: BSD-2-Clause
// When each frame of a video track is due: AVI's frames at the stream's one
// rate, QuickTime's at their own durations, counted in the track's time
// scale so that a long movie's times add up without rounding.
#pragma once

#include <cstdint>
#include <vector>

#include "media/movie.h"

namespace dovu::host {

class FrameTimes {
public:
    // A track that gives no timing at all plays at kAssumedRate frames a second.
    static constexpr std::uint32_t kAssumedRate = 25;

    explicit FrameTimes(const VideoTrack &track);

    std::uint32_t frames() const { return static_cast<std::uint32_t>(starts_.size() - 1); }
    bool rateAssumed() const { return rateAssumed_; }

    // Seconds from the start of the movie; frames are numbered from 1.
    double Start(std::uint32_t frame) const { return Seconds(starts_[frame - 1]); }
    // When the frame's time is over: the next frame's start, or the last
    // frame's start and its duration.
    double End(std::uint32_t frame) const { return Seconds(starts_[frame]); }
    double Period(std::uint32_t frame) const { return End(frame) - Start(frame); }

    // The frame on screen at `seconds`: the last one that starts at or
    // before it; the first for earlier times, the last for later ones.
    std::uint32_t FrameAt(double seconds) const;

private:
    double Seconds(std::uint64_t units) const { return static_cast<double>(units) / unitsPerSecond_; }

    std::vector<std::uint64_t> starts_;  // in units; one more than the frames, the end of the last
    double unitsPerSecond_ = kAssumedRate;
    bool rateAssumed_ = false;
};

}  // namespace dovu::host
