// SPDX-License-Identifier: BSD-2-Clause
#include "playback/window/track_index.h"

#include <algorithm>

namespace dovu::host {

// Works out one table entry per frame in a single forward pass, so that later lookups are plain
// array reads; samples of other kinds get no frame number.
TrackIndex::TrackIndex(const VideoTrack &track) {
    std::vector<std::uint32_t> sizes;
    for (std::size_t i = 0; i < track.samples.size(); ++i) {
        if (track.samples[i].kind != TrackSampleKind::Frame) continue;
        samples_.push_back(i);
        sizes.push_back(track.samples[i].size);
    }
    std::vector<bool> key(samples_.size(), track.everyFrameKey || track.format.uncompressed);
    if (track.keyFrames && !track.everyFrameKey) {
        std::fill(key.begin(), key.end(), false);
        for (std::uint32_t frame : *track.keyFrames) {
            // List entries are numbered from 1; 0 and numbers past the last frame are ignored.
            if (frame >= 1 && frame <= key.size()) key[frame - 1] = true;
        }
    }
    keyAtOrBefore_.reserve(samples_.size());
    std::uint32_t last = 1;
    for (std::uint32_t frame = 1; frame <= samples_.size(); ++frame) {
        if (key[frame - 1] && sizes[frame - 1] != 0) last = frame;
        keyAtOrBefore_.push_back(last);
    }
}

}  // namespace dovu::host
