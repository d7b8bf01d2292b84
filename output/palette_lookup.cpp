// SPDX-License-Identifier: BSD-2-Clause
#include "output/palette_lookup.h"

#include <algorithm>
#include <cstring>

namespace dovu::host {

namespace {

// Pairs of odd multipliers for the two hashes, tried in turn.  With 256
// colours in 1024 slots the first pair places the palettes met so far; the
// others are there for the palette that defeats it.
constexpr std::array<std::array<std::uint32_t, 2>, 6> kMultipliers = {{
    {0x9E3779B1u, 0x85EBCA77u},
    {0xC2B2AE3Du, 0x27D4EB2Fu},
    {0x165667B1u, 0xD3A2646Du},
    {0xFD7046C5u, 0xB55A4F09u},
    {0x2545F491u, 0x9E6C63D1u},
    {0x61C88647u, 0x4CF5AD43u},
}};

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
    for (const std::array<std::uint32_t, 2> &pair : kMultipliers) {
        bucketMultiplier_ = pair[0];
        slotMultiplier_ = pair[1];
        if (Place(colours, indices, distinct)) {
            usable_ = true;
            return;
        }
    }
}

// Buckets are placed fullest first, each at the first displacement that
// puts all its colours in free slots.
bool PaletteLookup::Place(const std::array<std::uint32_t, 256> &colours, const std::array<std::uint8_t, 256> &indices,
                          std::uint32_t distinct) {
    std::array<std::uint8_t, 256> bucketSizes{};
    for (std::uint32_t i = 0; i < distinct; ++i) ++bucketSizes[Bucket(colours[i])];
    // The colours by bucket, fullest bucket first.
    std::array<std::uint8_t, 256> order{};
    for (std::uint32_t i = 0; i < distinct; ++i) order[i] = static_cast<std::uint8_t>(i);
    std::stable_sort(order.begin(), order.begin() + distinct, [&](std::uint8_t a, std::uint8_t b) {
        const std::uint32_t bucketA = Bucket(colours[a]);
        const std::uint32_t bucketB = Bucket(colours[b]);
        return bucketSizes[bucketA] != bucketSizes[bucketB] ? bucketSizes[bucketA] > bucketSizes[bucketB]
                                                            : bucketA < bucketB;
    });
    std::array<bool, kSlots> taken{};
    displacement_.fill(0);
    for (std::uint32_t first = 0; first < distinct;) {
        const std::uint32_t bucket = Bucket(colours[order[first]]);
        const std::uint32_t end = first + bucketSizes[bucket];
        bool placed = false;
        for (std::uint32_t shift = 0; shift < kSlots && !placed; ++shift) {
            displacement_[bucket] = static_cast<std::uint16_t>(shift);
            std::uint32_t done = first;
            for (; done < end; ++done) {
                const std::uint32_t slot = Slot(colours[order[done]]);
                if (taken[slot]) break;
                taken[slot] = true;
            }
            placed = done == end;
            if (!placed) {
                for (std::uint32_t i = first; i < done; ++i) taken[Slot(colours[order[i]])] = false;
            }
        }
        if (!placed) return false;
        for (std::uint32_t i = first; i < end; ++i) {
            const std::uint32_t colour = colours[order[i]];
            slots_[Slot(colour)] = colour << 8 | indices[order[i]];
        }
        first = end;
    }
    const std::uint32_t filler = colours[0] << 8 | indices[0];
    for (std::uint32_t slot = 0; slot < kSlots; ++slot) {
        if (!taken[slot]) slots_[slot] = filler;
    }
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
