// The SSE2 codebook store writers and V4 block painter against their plain
// twins, on random pixels, entries and pictures, within one build.  A build
// without the SSE2 paths (DOVU_SIMD=OFF, or a target without SSE2) runs the
// plain ones alone and skips these comparisons.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "cvid/cinepak_codebook_store.h"
#include "cvid/cinepak_paint.h"
#include "cvid/cinepak_pixels_plain.h"
#include "cvid/cinepak_pixels_sse2.h"
#include "frame/simd.h"

namespace dovu::test {
namespace {

#if DOVU_HAVE_SSE2

// Pixel words as the entry conversion gives them: 24 bits, the top byte 0.
void RandomPixels(std::mt19937 &random, std::uint32_t pixels[4]) {
    for (int k = 0; k < 4; ++k) pixels[k] = random() & 0xFF'FFFFu;
}

TEST(CinepakSimd, StoreWritersGiveThePlainBytes) {
    std::mt19937 random(15);
    for (int round = 0; round < 5000; ++round) {
        std::uint32_t pixels[4];
        RandomPixels(random, pixels);
        // Zeroed, as the page allocator gives a store: a V1 slot's padding
        // stays 0 in both.
        std::uint64_t plainRows[2] = {}, simdRows[2] = {};
        cinepak_plain::WriteV4Entry(plainRows, pixels);
        cinepak_sse2::WriteV4Entry(simdRows, pixels);
        ASSERT_EQ(std::memcmp(plainRows, simdRows, sizeof plainRows), 0) << "V4, round " << round;
        std::uint8_t plainSlots[32] = {}, simdSlots[32] = {};
        cinepak_plain::WriteV1Entry(plainSlots, pixels);
        cinepak_sse2::WriteV1Entry(simdSlots, pixels);
        ASSERT_EQ(std::memcmp(plainSlots, simdSlots, sizeof plainSlots), 0) << "V1, round " << round;
    }
}

// Runs of whole V4 blocks along a row, painted as the vector walk paints
// them (every block but the run's last spilling onto its right neighbour)
// and block by block with the plain painter, into pictures of the same
// random bytes.  The pictures must agree everywhere, the bytes right of the
// run and the rows above and below it included.
TEST(CinepakSimd, SpillingV4RunsPaintThePlainPixels) {
    std::mt19937 random(1995);
    CinepakV4Codebook store{};
    for (std::uint32_t e = 0; e < kCinepakCodebookEntries; ++e) {
        std::uint32_t pixels[4];
        RandomPixels(random, pixels);
        cinepak_plain::WriteV4Entry(store.rows[e], pixels);
    }
    for (int round = 0; round < 500; ++round) {
        const std::uint32_t width = 4 + random() % 61;  // 4..64 pixels, any remainder
        const std::uint32_t height = 12;
        const std::uint32_t wholeBlocks = width / 4;
        const std::uint32_t first = random() % wholeBlocks;
        const std::uint32_t run = 1 + random() % (wholeBlocks - first);
        std::vector<std::uint8_t> plain(std::size_t{width} * height * 3);
        for (std::uint8_t &byte : plain) byte = static_cast<std::uint8_t>(random());
        std::vector<std::uint8_t> simd = plain;
        const std::size_t stride = std::size_t{width} * 3;
        std::uint8_t *plainOut = plain.data() + 4 * stride + 12 * first;
        std::uint8_t *simdOut = simd.data() + 4 * stride + 12 * first;
        for (std::uint32_t b = 0; b < run; ++b, plainOut += 12, simdOut += 12) {
            std::uint8_t index[4];
            for (std::uint8_t &i : index) i = static_cast<std::uint8_t>(random());
            CinepakPutV4(plainOut, stride, index, store);
            if (b + 1 < run) {
                cinepak_sse2::PutV4BlockSpilling(simdOut, stride, store.rows[index[0]], store.rows[index[1]],
                                                 store.rows[index[2]], store.rows[index[3]]);
            } else {
                CinepakPutV4(simdOut, stride, index, store);
            }
        }
        ASSERT_EQ(plain, simd) << "width " << width << ", blocks " << first << " to " << first + run - 1;
    }
}

#else

TEST(CinepakSimd, PlainPathsOnly) { GTEST_SKIP() << "built without the SSE2 paths: nothing to compare"; }

#endif

}  // namespace
}  // namespace dovu::test
