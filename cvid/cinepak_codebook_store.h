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
// either layout.
#pragma once

#include <cstdint>
#include <cstring>

namespace dovu {

constexpr std::uint32_t kCinepakCodebookEntries = 256;
constexpr std::uint32_t kCinepakEntrySamples = 4;
constexpr std::uint32_t kCinepakCodebookCells = kCinepakCodebookEntries * kCinepakEntrySamples;

struct CinepakV4Codebook {
    static constexpr std::uint32_t kRowBytes = 6;
    static constexpr std::uint32_t kEntryBytes = 2 * kRowBytes;

    std::uint8_t entries[kCinepakCodebookEntries][kEntryBytes];
    // A painter loads a 6-byte row as 8 bytes; for entry 255's bottom row
    // the last two of them lie here.
    std::uint8_t slack[8];

    const std::uint8_t *Row(std::uint8_t entry, std::uint32_t row) const { return &entries[entry][row * kRowBytes]; }
    const std::uint8_t *Sample(std::uint8_t entry, std::uint32_t sample) const { return &entries[entry][3 * sample]; }
    void WriteSample(std::uint32_t entry, std::uint32_t sample, const std::uint8_t pixel[3]) {
        std::memcpy(&entries[entry][3 * sample], pixel, 3);
    }
};

struct CinepakV1Codebook {
    static constexpr std::uint32_t kRowBytes = 12;
    static constexpr std::uint32_t kEntryBytes = 2 * kRowBytes;

    std::uint8_t entries[kCinepakCodebookEntries][kEntryBytes];
    std::uint8_t slack[8];

    const std::uint8_t *Row(std::uint8_t entry, std::uint32_t row) const { return &entries[entry][row * kRowBytes]; }
    // Sample k is pixels 2 (k % 2) and 2 (k % 2) + 1 of row k / 2.
    const std::uint8_t *Sample(std::uint8_t entry, std::uint32_t sample) const {
        return &entries[entry][(sample / 2) * kRowBytes + (sample % 2) * 6];
    }
    void WriteSample(std::uint32_t entry, std::uint32_t sample, const std::uint8_t pixel[3]) {
        std::uint8_t *at = &entries[entry][(sample / 2) * kRowBytes + (sample % 2) * 6];
        std::memcpy(at, pixel, 3);
        std::memcpy(at + 3, pixel, 3);
    }
};

}  // namespace dovu
