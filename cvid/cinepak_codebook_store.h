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

#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace dovu {

namespace cinepak_detail {

static_assert(std::endian::native == std::endian::little, "pixels are packed as little-endian words");

// Four pixels, each held as blue | green << 8 | red << 16, stored as the
// 12 bytes of a row in three 4-byte words.
inline void PutFourPixels(std::uint8_t *out, std::uint32_t p0, std::uint32_t p1, std::uint32_t p2, std::uint32_t p3) {
    const std::uint32_t words[3] = {p0 | p1 << 24, p1 >> 8 | p2 << 16, p2 >> 16 | p3 << 8};
    std::memcpy(out, words, 12);
}

#if defined(__SSE2__)
inline __m128i LoadPixels(const std::uint32_t pixels[4]) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(pixels));
}

// In each 64-bit half, pixels a and b (its two 32-bit lanes) joined as
// a | b << 24: 6 bytes of output, the top 2 bytes 0.
inline __m128i JoinPixelPairs(__m128i pairs) {
    const __m128i first = _mm_and_si128(pairs, _mm_set_epi32(0, 0xFF'FFFF, 0, 0xFF'FFFF));
    const __m128i second = _mm_and_si128(_mm_srli_epi64(pairs, 8),
                                         _mm_set_epi32(0xFFFF, static_cast<int>(0xFF00'0000u), 0xFFFF,
                                                       static_cast<int>(0xFF00'0000u)));
    return _mm_or_si128(first, second);
}

// Lanes a a b b as one 12-byte row a a b b, then 4 bytes of 0.
inline __m128i DoubledRow(__m128i lanes) {
    const __m128i halves = JoinPixelPairs(lanes);
    return _mm_or_si128(_mm_move_epi64(halves), _mm_slli_si128(_mm_unpackhi_epi64(halves, _mm_setzero_si128()), 6));
}
#endif

}  // namespace cinepak_detail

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
#if defined(__SSE2__)
        const __m128i rowWords = cinepak_detail::JoinPixelPairs(cinepak_detail::LoadPixels(pixels));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(rows[entry]), rowWords);
#else
        rows[entry][0] = pixels[0] | std::uint64_t{pixels[1]} << 24;
        rows[entry][1] = pixels[2] | std::uint64_t{pixels[3]} << 24;
#endif
    }
};

// A V1 entry's two 12-byte rows, each at the start of a 16-byte slot, so
// that in a block from the page allocator (16-byte aligned) no row crosses
// a cache line.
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
#if defined(__SSE2__)
        using namespace cinepak_detail;
        const __m128i samples = LoadPixels(pixels);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(&entries[entry][0]), DoubledRow(_mm_unpacklo_epi32(samples, samples)));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(&entries[entry][kSlotBytes]),
                         DoubledRow(_mm_unpackhi_epi32(samples, samples)));
#else
        cinepak_detail::PutFourPixels(&entries[entry][0], pixels[0], pixels[0], pixels[1], pixels[1]);
        cinepak_detail::PutFourPixels(&entries[entry][kSlotBytes], pixels[2], pixels[2], pixels[3], pixels[3]);
#endif
    }
};

}  // namespace dovu
