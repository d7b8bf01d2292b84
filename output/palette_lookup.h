// SPDX-License-Identifier: BSD-2-Clause
// The palette index of a colour, for writing the pictures of an 8-bit
// stream back as palette indices.
//
// The modules paint such pictures as 3-byte colours from the stream's
// palette; a palette PNG needs the index of each.  The table is built once
// for each palette and answers a colour in one probe: a multiplicative hash
// of the colour, its multiplier chosen as the table is built so that no two
// colours of the palette share one of its 65536 slots, picks the slot, and
// the slot holds a colour and its index.  (With 256 colours a multiplier
// does so about three times in five; a pixel costs one multiplication and
// one load, and the table's lines that pixels touch are those of the
// palette's colours.)  A pixel whose colour is not the slot's is outside the palette
// (a palette change leaves the colours painted before it on screen in these
// codecs): the picture then cannot be written as indices.
//
// A colour that several entries share is given its lowest index, so that
// the entries past the last one a colour gets are never used, and a palette
// padded with one colour is written without its padding.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "dovu/codec.h"

namespace dovu::host {

class PaletteLookup {
public:
    explicit PaletteLookup(const std::array<PaletteEntry, 256> &palette);

    // False in the unlikely case that no hash of those tried places every
    // colour apart; the pictures are then written as colours.
    bool usable() const { return usable_; }

    // Entries the pictures may name: 1 past the highest index a colour gets.
    std::uint32_t entryCount() const { return entryCount_; }
    // Those entries as PNG's PLTE gives them, red, green, blue.
    const std::uint8_t *redGreenBlue() const { return redGreenBlue_.data(); }

    // Writes the index of each of `count` pixels (blue, green, red) to
    // `indices`; false when a pixel's colour is not in the palette, and
    // `indices` then holds nonsense.
    bool Map(const std::uint8_t *bgr, std::size_t count, std::uint8_t *indices) const;

private:
    static constexpr int kSlotBits = 16;
    static constexpr std::uint32_t kSlots = std::uint32_t{1} << kSlotBits;

    std::uint32_t Slot(std::uint32_t colour) const { return (colour * multiplier_) >> (32 - kSlotBits); }
    bool Place(const std::array<std::uint32_t, 256> &colours, const std::array<std::uint8_t, 256> &indices,
               std::uint32_t distinct);

    bool usable_ = false;
    std::uint32_t entryCount_ = 0;
    std::uint32_t multiplier_ = 0;
    // Each slot: colour (blue lowest) << 8 | index.  A slot no colour takes
    // holds a colour of the palette, which lives in a slot of its own, so
    // that no colour that reaches it matches.
    std::unique_ptr<std::uint32_t[]> slots_;
    std::array<std::uint8_t, 3 * 256> redGreenBlue_{};
};

}  // namespace dovu::host
