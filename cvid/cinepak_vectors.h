// SPDX-License-Identifier: BSD-2-Clause
// Vector chunks: the blocks of a strip, painted from its two codebooks.
#pragma once

#include <cstdint>

#include "cvid/cinepak_byte_count.h"
#include "cvid/cinepak_paint.h"
#include "platform/byte_reader.h"

namespace dovu {

// Vector chunk identifiers (one byte in the chunk header).
constexpr std::uint8_t kCinepakVectorsAllCoded = 0x30;   // one flag bit per block: V4 or V1
constexpr std::uint8_t kCinepakVectorsSkippable = 0x31;  // blocks coded (V4 or V1) or left
constexpr std::uint8_t kCinepakVectorsAllV1 = 0x32;      // every block V1, no flags

// Where the next block goes.  x restarts at 0 in every strip; y runs on
// through the whole frame in steps of 4 from row 0; stripBottom is the sum
// of the heights of the strips read so far.
struct CinepakBlockPosition {
    std::uint64_t x = 0;
    std::uint64_t y = 0;
    std::uint64_t stripBottom = 0;

    bool InsideStrip() const { return y < stripBottom; }
    void Advance(std::uint32_t width) {
        x += 4;
        if (x >= width) {
            x = 0;
            y += 4;
        }
    }
};

struct CinepakStripCodebooks {
    const CinepakV4Codebook *v4;
    const CinepakV1Codebook *v1;
};

// Paints the blocks of one vector chunk whose payload starts at the reader's
// position and counts `payload` bytes (chunk size - 4).  The payload count
// only decides when a chunk ends, as the format counts it; reads are bounded
// by the reader alone, and a read that does not fit leaves the reader
// exhausted, which ends the frame.
void CinepakDecodeVectors(std::uint8_t kind, CinepakByteCount payload, ByteReader &reader,
                          const CinepakStripCodebooks &codebooks, const CinepakPicture &picture,
                          CinepakBlockPosition &position);

}  // namespace dovu
