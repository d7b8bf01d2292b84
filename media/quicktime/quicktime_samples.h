// SPDX-License-Identifier: BSD-2-Clause
// Where a QuickTime track's samples lie and how long they last, as the
// reader gives them; shared by the reader and the sound track's placing.
#pragma once

#include <cstdint>

namespace dovu::host {

struct QuickTimeSample {
    std::uint64_t offset;  // in the file
    std::uint32_t size;    // bytes, all inside the file
};

// `count` samples of `duration` time-scale units each, as stts stores them.
struct QuickTimeTimeRun {
    std::uint32_t count;
    std::uint32_t duration;
};

// A piece of a sound track: one of its samples, or whole packets of a chunk.
struct QuickTimeSoundPacket {
    std::uint64_t offset;    // in the file
    std::uint32_t size;      // bytes, all inside the file
    std::uint64_t duration;  // in the media's time scale
};

}  // namespace dovu::host
