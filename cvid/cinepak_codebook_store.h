// SPDX-License-Identifier: BSD-2-Clause
// The two codebook stores of a strip, held as finished output pixels in the
// layout their blocks are painted from.
//
// A codebook entry is four samples of a 2x2 square: s0 s1 on top, s2 s3
// below, each held as three bytes blue, green, red.  A V4 block is four
// entries, one per 2x2 quarter, so a V4 entry keeps its top row (s0 s1, 6
// bytes) and then its bottom row.  A V1 block is one entry whose samples each
// fill a 2x2 quarter, so a V1 entry keeps the block's two distinct rows with
// every sample doubled: s0 s0 s1 s1, then s2 s2 s3 s3, 12 bytes each.
//
// The format's cell numbering rules what an oversized codebook overwrites:
// cell c is sample c / 256 of entry c % 256; WriteSample places a sample in
// either layout.  A pixel is handed over as one word, blue | green << 8 |
// red << 16.
#pragma once

#include <cstdint>
#include <cstring>

#include "cvid/cinepak_pixels_sse2.h"
#include "frame/simd.h"

namespace dovu {

constexpr std::uint32_t kCinepakCodebookEntries = 256;
constexpr std::uint32_t kCinepakEntrySamples = 4;
constexpr std::uint32_t kCinepakCodebookCells = kCinepakCodebookEntries * kCinepakEntrySamples;

// A V4 entry's two rows, each a word whose low 6 bytes are its two pixels
// and whose top 2 bytes stay 0, so two rows side by side join with a shift
// and an or.
struct CinepakV4Codebook {
    std::uint64_t rows[kCinepakCodebookEntries][2];

    std::uint64_t Row(std::uint8_t entry, std::uint32_t row) const { return rows[entry][row]; }
    const std::uint8_t *Sample(std::uint8_t entry, std::uint32_t sample) const {
        return reinterpret_cast<const std::uint8_t *>(&rows[entry][sample / 2]) + (sample % 2) * 3;
    }
    void WriteSample(std::uint32_t entry, std::uint32_t sample, std::uint32_t pixel) {
        std::uint64_t &row = rows[entry][sample / 2];
        const unsigned shift = (sample % 2) * 24;
        row = (row & ~(std::uint64_t{0xFF'FFFF} << shift)) | (std::uint64_t{pixel} << shift);
    }
    void WriteEntry(std::uint32_t entry, const std::uint32_t pixels[4]) {
        simd::CinepakWriteV4Entry(rows[entry], pixels);
    }
};

// A V1 entry's two 12-byte rows, each at the start of a 16-byte slot whose
// last 4 bytes stay 0: a block followed by another of its run copies each
// row as one 16-byte copy (CinepakPutV1Spilling), the padding landing on the
// next block's first pixel, which is painted right after.  The page
// allocator promises no alignment, so where a slot falls against a cache
// line is not fixed.
struct CinepakV1Codebook {
    static constexpr std::uint32_t kRowBytes = 12;
    static constexpr std::uint32_t kSlotBytes = 16;

    std::uint8_t entries[kCinepakCodebookEntries][2 * kSlotBytes];

    const std::uint8_t *Row(std::uint8_t entry, std::uint32_t row) const { return &entries[entry][row * kSlotBytes]; }
    // Sample k is pixels 2 (k % 2) and 2 (k % 2) + 1 of row k / 2.
    const std::uint8_t *Sample(std::uint8_t entry, std::uint32_t sample) const {
        return &entries[entry][(sample / 2) * kSlotBytes + (sample % 2) * 6];
    }
    void WriteSample(std::uint32_t entry, std::uint32_t sample, std::uint32_t pixel) {
        std::uint8_t *at = &entries[entry][(sample / 2) * kSlotBytes + (sample % 2) * 6];
        std::memcpy(at, &pixel, 3);
        std::memcpy(at + 3, &pixel, 3);
    }
    void WriteEntry(std::uint32_t entry, const std::uint32_t pixels[4]) {
        simd::CinepakWriteV1Entry(entries[entry], pixels);
    }
};

}  // namespace dovu
