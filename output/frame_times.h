// SPDX-License-Identifier: BSD-2-Clause
// When each frame of the video track is shown, in one time base: what the
// outputs that keep times (--framemd5, --to) give each frame.  A constant
// rate counts in frames (a time base of 1/rate, as ffmpeg's is for AVI);
// durations that vary count in the media's own units.
#pragma once

#include <cstdint>
#include <vector>

#include "media/movie.h"

namespace dovu::host {

struct FrameTime {
    std::uint64_t pts;       // in the time base
    std::uint64_t duration;  // in the time base
    bool dropped;            // an empty sample: the picture before it again
};

struct TrackFrameTimes {
    Rate timeBase;                  // seconds a unit
    std::vector<FrameTime> frames;  // every frame of the track, in play order
    bool rateAssumed = false;       // the track gives no rate: 25 frames a second
};

TrackFrameTimes FrameTimesOf(const VideoTrack &video);

}  // namespace dovu::host
