// SPDX-License-Identifier: BSD-2-Clause
#include "playback/window/frame_times.h"

#include <algorithm>
#include <cmath>

namespace dovu::host {

FrameTimes::FrameTimes(const VideoTrack &track) {
    const std::uint32_t frames = track.frameCount;
    std::vector<std::uint32_t> durations;
    durations.reserve(frames);
    if (track.timeScale != 0 && !track.durations.empty()) {
        unitsPerSecond_ = track.timeScale;
        for (const FrameDurations &run : track.durations) {
            for (std::uint32_t i = 0; i < run.frames && durations.size() < frames; ++i)
                durations.push_back(run.duration);
        }
        if (durations.empty()) durations.push_back(track.durations.back().duration);
    } else if (track.frameRate.known() && track.frameRate.denominator <= UINT32_MAX) {
        unitsPerSecond_ = static_cast<double>(track.frameRate.numerator);
        durations.push_back(static_cast<std::uint32_t>(track.frameRate.denominator));
    } else {
        rateAssumed_ = true;
        durations.push_back(1);
    }
    // Frames the durations do not reach (a table cut short) last as long
    // as the last one given.
    while (durations.size() < frames) durations.push_back(durations.back());
    starts_.reserve(std::size_t{frames} + 1);
    std::uint64_t at = 0;
    starts_.push_back(0);
    for (std::uint32_t i = 0; i < frames; ++i) {
        at += durations[i];
        starts_.push_back(at);
    }
}

std::uint32_t FrameTimes::FrameAt(double seconds) const {
    if (frames() == 0) return 0;
    // A microsecond of slack: 1.2 s at 10 frames a second is frame 13,
    // however the decimal came out in binary.
    const double units = (seconds + 1e-6) * unitsPerSecond_;
    if (!(units >= 0)) return 1;
    const auto last = starts_.end() - 1;
    const auto after = std::upper_bound(starts_.begin(), last, units, [](double value, std::uint64_t start) {
        return value < static_cast<double>(start);
    });
    return static_cast<std::uint32_t>(std::clamp<std::ptrdiff_t>(after - starts_.begin(), 1, frames()));
}

}  // namespace dovu::host
