// The per-instance colour tables, the clamp table and the conversion of a
// codebook entry into finished pixels.
#pragma once

#include <cstdint>
#include <cstring>

#include "cvid/cinepak_instance.h"
#include "frame/simd.h"

#if DOVU_HAVE_SSE2
#include <emmintrin.h>
#endif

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
// offsets of `colour`.  0 done, 1 when a block could not be obtained (blocks
// already obtained stay in the instance for CinepakReleaseMemory).
int CinepakBuildTables(CinepakInstance &instance, CinepakColour colour = CinepakColour::System);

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
#if DOVU_HAVE_SSE2
        ConvertSaturating(bytes, pixels);
#else
        ConvertByClampTable(bytes, pixels);
#endif
    }

    // Each channel Y + offset looked up in the clamp table.
    void ConvertByClampTable(const std::uint8_t *bytes, std::uint32_t pixels[4]) const {
        const Offsets offsets = OffsetsOf(bytes);
        const std::uint8_t *blue = clamp_ + offsets.blue;
        const std::uint8_t *green = clamp_ + offsets.green;
        const std::uint8_t *red = clamp_ + offsets.red;
        pixels[0] = Pixel(blue, green, red, bytes[0]);
        pixels[1] = Pixel(blue, green, red, bytes[1]);
        pixels[2] = Pixel(blue, green, red, bytes[2]);
        pixels[3] = Pixel(blue, green, red, bytes[3]);
    }

#if DOVU_HAVE_SSE2
    // The same sums in 16-bit lanes, limited to 0..255 by the saturating
    // pack, which is what the clamp table holds for every sum that can occur.
    void ConvertSaturating(const std::uint8_t *bytes, std::uint32_t pixels[4]) const {
        const Offsets offsets = OffsetsOf(bytes);
        const auto blue = static_cast<short>(offsets.blue);
        const auto green = static_cast<short>(offsets.green);
        const auto red = static_cast<short>(offsets.red);
        std::uint32_t lumaBytes;
        std::memcpy(&lumaBytes, bytes, 4);
        const __m128i zero = _mm_setzero_si128();
        const __m128i luma = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(lumaBytes)), zero);
        const __m128i blueGreen = _mm_add_epi16(_mm_unpacklo_epi64(luma, luma),
                                                _mm_set_epi16(green, green, green, green, blue, blue, blue, blue));
        const __m128i redLanes = _mm_add_epi16(luma, _mm_set_epi16(0, 0, 0, 0, red, red, red, red));
        // B0..B3 G0..G3 R0..R3, then zeros; interleaved into B G R 0 per pixel.
        const __m128i channels = _mm_packus_epi16(blueGreen, redLanes);
        const __m128i bluesAndGreens = _mm_unpacklo_epi8(channels, _mm_srli_si128(channels, 4));
        const __m128i redsAndZeros = _mm_unpacklo_epi8(_mm_srli_si128(channels, 8), zero);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(pixels), _mm_unpacklo_epi16(bluesAndGreens, redsAndZeros));
    }
#endif

private:
    struct Offsets {
        std::int32_t blue, green, red;
    };

    // The chroma index is the byte with bit 7 inverted: signed -128 is index
    // 0.  The offsets lie within -256..254 in either conversion, so every
    // Y + offset lies inside the clamp table (-256..639).
    Offsets OffsetsOf(const std::uint8_t *bytes) const {
        const std::uint32_t u = bytes[4] ^ 0x80u;
        const std::uint32_t v = bytes[5] ^ 0x80u;
        return {blueFromU_[u], (greenFromU_[u] + greenFromV_[v]) >> 16, redFromV_[v]};
    }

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
