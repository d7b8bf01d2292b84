// The fields of an AVI stream header (strh) after its type: what the reader
// finds for every stream and what the writer puts out for a copied one.
#pragma once

#include <cstdint>

namespace dovu::host {

struct AviStreamHeader {
    std::uint32_t handler = 0;
    std::uint32_t flags = 0;
    std::uint16_t priority = 0;
    std::uint16_t language = 0;
    std::uint32_t initialFrames = 0;
    std::uint32_t scale = 0;
    std::uint32_t rate = 0;
    std::uint32_t start = 0;
    // The writer puts its own length and buffer size, from what it writes.
    std::uint32_t length = 0;
    std::uint32_t suggestedBufferSize = 0;
    std::uint32_t quality = 0;
    std::uint32_t sampleSize = 0;
};

}  // namespace dovu::host
