// SPDX-License-Identifier: BSD-2-Clause
// Where each frame of a video track lies among its samples, and the frame
// a decoding that must reach a given one starts from: the key frame at or
// before it.  Frames build on the ones before them, so only a key frame
// (or the first frame) is a place to start from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "media/movie.h"

namespace dovu::host {

class TrackIndex {
public:
    // Key frames as the container lists them.  With no list, every frame
    // of a stream of whole pictures (uncompressed, or all flagged key) is
    // one, and otherwise the first alone.  A frame with no bytes (dropped,
    // repeating the picture before it) never is.
    explicit TrackIndex(const VideoTrack &track);

    std::uint32_t frames() const { return static_cast<std::uint32_t>(samples_.size()); }
    // The frame's sample in the track's play order; frames numbered from 1.
    std::size_t SampleOf(std::uint32_t frame) const { return samples_[frame - 1]; }
    std::uint32_t KeyFrameAtOrBefore(std::uint32_t frame) const { return keyAtOrBefore_[frame - 1]; }

private:
    std::vector<std::size_t> samples_;
    std::vector<std::uint32_t> keyAtOrBefore_;
};

}  // namespace dovu::host
