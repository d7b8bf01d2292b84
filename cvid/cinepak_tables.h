// SPDX-License-Identifier: BSD-2-Clause
// The per-instance colour tables, the clamp table and the conversion of a
// codebook entry into finished pixels.
#pragma once

#include <cstdint>
#include <cstring>

#include "cvid/cinepak_instance.h"
#include "cvid/cinepak_pixels_sse2.h"
#include "frame/simd.h"

namespace dovu {

// The two conversions of a chroma pair into channel offsets.
enum class CinepakColour {
    // The platform's: about 1.772 U for blue, 1.402 V for red and
    // -0.34414 U - 0.71414 V for green, U and V as chroma index - 127.5.
    System,
    // What Cinepak encoders code for: 2u for blue, 2v for red and
    // -(u / 2) - v for green, u and v the chroma bytes as signed numbers.
    Stream,
};

// Obtains and fills blueFromU, redFromV, greenFromU and greenFromV with the
// offsets of `colour`.  False when a block could not be obtained (blocks
// already obtained stay in the instance for CinepakReleaseMemory).
bool CinepakBuildTables(CinepakInstance &instance, CinepakColour colour = CinepakColour::System);

// Obtains and fills clampBlock.  False when the block could not be obtained.
bool CinepakBuildClamp(CinepakInstance &instance);

// Gives back the colour tables, the clamp block and every store, and clears
// their pointers.
void CinepakReleaseMemory(CinepakInstance &instance);

// The colour conversion of codebook entries, with the instance's tables
// at hand.  An entry is six stream bytes Y0 Y1 Y2 Y3 U V; its pixels come
// out as words blue | green << 8 | red << 16.
class CinepakEntryConverter {
public:
    static constexpr std::uint32_t kEntryBytes = 6;

    explicit CinepakEntryConverter(const CinepakInstance &instance)
        : blueFromU_(instance.blueFromU),
          redFromV_(instance.redFromV),
          greenFromU_(instance.greenFromU),
          greenFromV_(instance.greenFromV),
          clamp_(instance.clampBlock + kClampZero) {}

    // The path the build decodes with (frame/simd.h).
    void Convert(const std::uint8_t *bytes, std::uint32_t pixels[4]) const {
        simd::CinepakEntryPixels(bytes, OffsetsOf(bytes), clamp_, pixels);
    }

    // The clamp-table path in every build, the plain set named on purpose
    // (frame/simd.h): the SSE2 conversion never reads the clamp table, so
    // the tests check the table through this whatever the build decodes with.
    void ConvertByClampTable(const std::uint8_t *bytes, std::uint32_t pixels[4]) const {
        plain::CinepakEntryPixels(bytes, OffsetsOf(bytes), clamp_, pixels);
    }

private:
    // The chroma index is the byte with bit 7 inverted: signed -128 is index
    // 0.  The offsets lie within -256..254 in either conversion, so every
    // Y + offset lies inside the clamp table (-256..639).
    CinepakChromaOffsets OffsetsOf(const std::uint8_t *bytes) const {
        const std::uint32_t u = bytes[4] ^ 0x80u;
        const std::uint32_t v = bytes[5] ^ 0x80u;
        return {blueFromU_[u], (greenFromU_[u] + greenFromV_[v]) >> 16, redFromV_[v]};
    }

    const std::int32_t *blueFromU_;
    const std::int32_t *redFromV_;
    const std::int32_t *greenFromU_;
    const std::int32_t *greenFromV_;
    const std::uint8_t *clamp_;
};

// The conversion of grey codebook entries, four stream bytes Y0 Y1 Y2 Y3
// with no chroma: each sample's blue, green and red are its Y, which is
// also what a colour entry with both chroma bytes 0 gives in the stream's
// conversion.
class CinepakGreyEntryConverter {
public:
    static constexpr std::uint32_t kEntryBytes = 4;

    void Convert(const std::uint8_t *bytes, std::uint32_t pixels[4]) const {
        for (int k = 0; k < 4; ++k) pixels[k] = bytes[k] * 0x01'0101u;
    }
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

}  // namespace dovu
