// SPDX-License-Identifier: BSD-2-Clause
#include "output/frame_times.h"

namespace dovu::host {

TrackFrameTimes FrameTimesOf(const VideoTrack &video) {
    TrackFrameTimes times;
    // A single run of 1001 units at 24000 a second makes the time base 1001/24000, and the frames
    // then count 0, 1, 2 with duration 1.
    const bool constant = video.durations.size() == 1 && video.timeScale != 0 && video.durations.front().duration != 0;
    const bool varying = !constant && video.timeScale != 0 && !video.durations.empty();
    if (constant) {
        times.timeBase = ReducedRate(video.durations.front().duration, video.timeScale);
    } else if (varying) {
        times.timeBase = ReducedRate(1, video.timeScale);
    } else {
        times.timeBase = {1, 25};
        times.rateAssumed = true;
    }
    std::uint64_t pts = 0;
    std::size_t run = 0;
    std::uint32_t leftInRun = video.durations.empty() ? 0 : video.durations.front().frames;
    for (const TrackSample &sample : video.samples) {
        // Other samples take no time and use up nothing of a run.
        if (sample.kind != TrackSampleKind::Frame) continue;
        std::uint64_t duration = 1;
        // Runs of 2 frames of 100 and 1 of 50 give pts 0, 100, 200. Empty runs are skipped, and
        // frames beyond the last run keep its duration.
        if (varying) {
            while (leftInRun == 0 && run + 1 < video.durations.size()) leftInRun = video.durations[++run].frames;
            duration = video.durations[run].duration;
            if (leftInRun > 0) --leftInRun;
        }
        times.frames.push_back({pts, duration, sample.size == 0});
        pts += duration;
    }
    return times;
}

}  // namespace dovu::host
