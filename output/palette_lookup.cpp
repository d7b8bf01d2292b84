// SPDX-License-Identifier: BSD-2-Clause
#include "output/palette_lookup.h"

#include <algorithm>
#include <cstring>

namespace dovu::host {

namespace {

// Odd multipliers tried in turn, from splitmix64: with each, 256 colours at
// random fall in 65536 slots apart about three times in five (1.6 tries on
// average over 2000 such palettes, 10 at most), so that all 64 fail with a
// chance below 10^-25.
constexpr int kMultipliersTried = 64;

std::uint32_t NextMultiplier(std::uint64_t &state) {
    state += 0x9E3779B97F4A7C15u;
    std::uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return static_cast<std::uint32_t>(z ^ (z >> 31)) | 1u;
}

std::uint32_t ColourOf(const PaletteEntry &entry) {
    return std::uint32_t{entry.blue} | std::uint32_t{entry.green} << 8 | std::uint32_t{entry.red} << 16;
}

}  // namespace

PaletteLookup::PaletteLookup(const std::array<PaletteEntry, 256> &palette) {
    // Each colour once, with the lowest index that has it: sorted as
    // colour << 8 | index, the first of each colour's run.
    std::array<std::uint32_t, 256> keyed{};
    for (std::uint32_t i = 0; i < 256; ++i) keyed[i] = ColourOf(palette[i]) << 8 | i;
    std::sort(keyed.begin(), keyed.end());
    std::array<std::uint32_t, 256> colours{};
    std::array<std::uint8_t, 256> indices{};
    std::uint32_t distinct = 0;
    for (std::uint32_t i = 0; i < 256; ++i) {
        const std::uint32_t colour = keyed[i] >> 8;
        if (distinct > 0 && colours[distinct - 1] == colour) continue;
        colours[distinct] = colour;
        indices[distinct] = static_cast<std::uint8_t>(keyed[i]);
        entryCount_ = std::max<std::uint32_t>(entryCount_, indices[distinct] + 1u);
        ++distinct;
    }
    for (std::uint32_t i = 0; i < entryCount_; ++i) {
        redGreenBlue_[3 * i] = palette[i].red;
        redGreenBlue_[3 * i + 1] = palette[i].green;
        redGreenBlue_[3 * i + 2] = palette[i].blue;
    }
    slots_.reset(new std::uint32_t[kSlots]);  // filled by Place
    std::uint64_t state = 0;
    for (int tried = 0; tried < kMultipliersTried; ++tried) {
        multiplier_ = NextMultiplier(state);
        if (Place(colours, indices, distinct)) {
            usable_ = true;
            return;
        }
    }
}

// Taken when the palette's colours all have slots of their own.
bool PaletteLookup::Place(const std::array<std::uint32_t, 256> &colours, const std::array<std::uint8_t, 256> &indices,
                          std::uint32_t distinct) {
    std::array<std::uint32_t, 256> slots{};
    for (std::uint32_t i = 0; i < distinct; ++i) slots[i] = Slot(colours[i]);
    std::array<std::uint32_t, 256> sorted = slots;
    std::sort(sorted.begin(), sorted.begin() + distinct);
    if (std::adjacent_find(sorted.begin(), sorted.begin() + distinct) != sorted.begin() + distinct) return false;
    std::fill_n(slots_.get(), kSlots, colours[0] << 8 | indices[0]);
    for (std::uint32_t i = 0; i < distinct; ++i) slots_[slots[i]] = colours[i] << 8 | indices[i];
    return true;
}

bool PaletteLookup::Map(const std::uint8_t *bgr, std::size_t count, std::uint8_t *indices) const {
    if (count == 0) return true;
    std::uint32_t outside = 0;
    // Four bytes loaded a pixel, the fourth the next pixel's; the last pixel
    // is read as its three.
    for (std::size_t i = 0; i + 1 < count; ++i) {
        std::uint32_t word;
        std::memcpy(&word, bgr + 3 * i, 4);
        const std::uint32_t colour = word & 0xFFFFFF;
        const std::uint32_t slot = slots_[Slot(colour)];
        outside |= (slot >> 8) ^ colour;
        indices[i] = static_cast<std::uint8_t>(slot);
    }
    const std::uint8_t *last = bgr + 3 * (count - 1);
    const std::uint32_t colour = std::uint32_t{last[0]} | std::uint32_t{last[1]} << 8 | std::uint32_t{last[2]} << 16;
    const std::uint32_t slot = slots_[Slot(colour)];
    outside |= (slot >> 8) ^ colour;
    indices[count - 1] = static_cast<std::uint8_t>(slot);
    return outside == 0;
}

}  // namespace dovu::host
