// The per-instance colour tables, the clamp table and the conversion of a
// codebook entry into finished pixels.
#pragma once

#include <cstdint>

#include "cvid/cinepak_instance.h"

namespace dovu {

// Obtains and fills blueFromU, redFromV, greenFromU and greenFromV.
// 0 done, 1 when a block could not be obtained (blocks already obtained
// stay in the instance for CinepakReleaseMemory).
int CinepakBuildTables(CinepakInstance &instance);

// Obtains and fills clampBlock.  0 done, 1 when the block could not be obtained.
int CinepakBuildClamp(CinepakInstance &instance);

// Gives back the colour tables, the clamp block and every store, and clears
// their pointers.
void CinepakReleaseMemory(CinepakInstance &instance);

// The colour conversion of codebook entries, with the instance's tables
// at hand.  An entry is six stream bytes Y0 Y1 Y2 Y3 U V; its pixels come
// out as words blue | green << 8 | red << 16.
class CinepakEntryConverter {
public:
    explicit CinepakEntryConverter(const CinepakInstance &instance)
        : blueFromU_(instance.blueFromU), redFromV_(instance.redFromV), greenFromU_(instance.greenFromU),
          greenFromV_(instance.greenFromV), clamp_(instance.clampBlock + kClampZero) {}

    void Convert(const std::uint8_t *bytes, std::uint32_t pixels[4]) const {
        // The chroma index is the byte with bit 7 inverted: signed -128 is index 0.
        const std::uint32_t u = bytes[4] ^ 0x80u;
        const std::uint32_t v = bytes[5] ^ 0x80u;
        // Offsets lie within -226..226, so every Y + offset lies inside the clamp table.
        const std::uint8_t *blue = clamp_ + blueFromU_[u];
        const std::uint8_t *green = clamp_ + ((greenFromU_[u] + greenFromV_[v]) >> 16);
        const std::uint8_t *red = clamp_ + redFromV_[v];
        pixels[0] = Pixel(blue, green, red, bytes[0]);
        pixels[1] = Pixel(blue, green, red, bytes[1]);
        pixels[2] = Pixel(blue, green, red, bytes[2]);
        pixels[3] = Pixel(blue, green, red, bytes[3]);
    }

private:
    static std::uint32_t Pixel(const std::uint8_t *blue, const std::uint8_t *green, const std::uint8_t *red,
                               std::uint8_t y) {
        return std::uint32_t{blue[y]} | std::uint32_t{green[y]} << 8 | std::uint32_t{red[y]} << 16;
    }

    const std::int32_t *blueFromU_;
    const std::int32_t *redFromV_;
    const std::int32_t *greenFromU_;
    const std::int32_t *greenFromV_;
    const std::uint8_t *clamp_;
};

// Entry number `entry` of a codebook chunk into `store`: an ordinary entry
// fills its own four cells; numbers of 256 and up come only from oversized
// chunks and reach the cells entry + 256 k below 1024, later samples of
// lower entries.
template <class Codebook>
inline void CinepakPlaceEntry(Codebook &store, std::uint32_t entry, const std::uint32_t pixels[4]) {
    if (entry < kCinepakCodebookEntries) {
        store.WriteEntry(entry, pixels);
        return;
    }
    for (std::uint32_t k = 0; k < kCinepakEntrySamples; ++k) {
        const std::uint32_t cell = entry + kCinepakCodebookEntries * k;
        if (cell >= kCinepakCodebookCells) return;
        store.WriteSample(cell % kCinepakCodebookEntries, cell / kCinepakCodebookEntries, pixels[k]);
    }
}

// Converts the six stream bytes Y0 Y1 Y2 Y3 U V of an entry and writes its
// pixels into `store` as entry number `entry`.  Numbers of 256 and up come
// only from oversized codebook chunks: they write the cells entry + 256 * k
// that lie below 1024, which are later samples of lower entries.
void CinepakStoreEntry(const CinepakInstance &instance, CinepakV4Codebook &store, std::uint32_t entry,
                       const std::uint8_t *bytes);
void CinepakStoreEntry(const CinepakInstance &instance, CinepakV1Codebook &store, std::uint32_t entry,
                       const std::uint8_t *bytes);

}  // namespace dovu
