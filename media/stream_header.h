// SPDX-License-Identifier: BSD-2-Clause
// A stream's header fields as AVI stores them (strh after its type): the AVI
// reader finds them for every stream, the model keeps them with each audio
// track, and the AVI writer puts them out again for a track it copies.
#pragma once

#include <cstdint>

namespace dovu::host {

struct StreamHeader {
    std::uint32_t handler = 0;
    std::uint32_t flags = 0;
    std::uint16_t priority = 0;
    std::uint16_t language = 0;
    std::uint32_t initialFrames = 0;
    // The data's time unit: `scale` / `rate` seconds.
    std::uint32_t scale = 0;
    std::uint32_t rate = 0;
    std::uint32_t start = 0;
    // The writer puts its own length and buffer size, from what it writes.
    std::uint32_t length = 0;
    std::uint32_t suggestedBufferSize = 0;
    std::uint32_t quality = 0;
    // Bytes of one unit of time; 0 when each chunk is one unit.
    std::uint32_t sampleSize = 0;
};

}  // namespace dovu::host
