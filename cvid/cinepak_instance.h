// The Cinepak instance slot, its memory blocks and the codebook store.
#pragma once

#include <cstdint>

#include "frame/codec_instance.h"

namespace dovu {

// Cinepak frames carry at most 15 strips; the slot keeps 16 store pointers
// per kind, so index 15 always stays null.
constexpr std::uint32_t kCinepakStoreSlots = 16;
constexpr std::uint32_t kCinepakMaxStrips = 15;

// One codebook of 256 entries held as finished output pixels.  An entry is
// four samples of a 2x2 square (top-left, top-right, bottom-left,
// bottom-right), each three bytes blue, green, red.  The entry's samples lie
// next to each other so that a painted row copies 6 contiguous bytes.
//
// The format's cell numbering still rules what an oversized codebook
// overwrites: cell c is sample c / 256 of entry c % 256 (see
// CinepakStoreEntry).
struct CodebookStore {
    static constexpr std::uint32_t kEntries = 256;
    static constexpr std::uint32_t kSamples = 4;
    static constexpr std::uint32_t kCells = kEntries * kSamples;
    static constexpr std::uint32_t kEntryBytes = kSamples * 3;

    using Entry = std::uint8_t[kEntryBytes];
    Entry entries[kEntries];

    std::uint8_t *Cell(std::uint32_t cell) { return &entries[cell % kEntries][(cell / kEntries) * 3]; }
    const std::uint8_t *Sample(std::uint8_t entry, std::uint32_t sample) const { return &entries[entry][sample * 3]; }
};

// Clamp block layout: entry v of the clamp table is byte 256 + v, so every
// v from -256 to 639 reads v limited to 0..255.
constexpr std::uint32_t kClampBlockBytes = 1408;
constexpr std::int32_t kClampZero = 256;

struct CinepakInstance : CodecInstanceFields {
    std::int32_t *blueFromU;   // blue offset in levels, per chroma index of U
    std::int32_t *redFromV;    // red offset in levels, per chroma index of V
    std::int32_t *greenFromU;  // green part in 1/65536 level, per chroma index of U
    std::int32_t *greenFromV;  // the same for V, with the rounding half (32768) built in
    std::uint32_t stripStoreCount;  // strip indices from 0 that have both stores
    CodebookStore *v4Stores[kCinepakStoreSlots];
    CodebookStore *v1Stores[kCinepakStoreSlots];
    std::uint8_t *clampBlock;
};

}  // namespace dovu
