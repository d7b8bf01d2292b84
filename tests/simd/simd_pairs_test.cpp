// SPDX-License-Identifier: BSD-2-Clause
// Every plain/SIMD pair that frame/simd.h chooses between, run on random
// inputs within one build and compared byte for byte.  A pair added to the
// decoders gets its case here.  A build without the SSE2 paths (DOVU_SIMD=OFF,
// or a target without SSE2) runs the plain ones alone and skips these
// comparisons.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "cvid/cinepak_codebook_store.h"
#include "cvid/cinepak_instance.h"
#include "cvid/cinepak_paint.h"
#include "cvid/cinepak_pixels_plain.h"
#include "cvid/cinepak_pixels_sse2.h"
#include "frame/simd.h"
#include "rle/rle8_colours.h"
#include "rle/rle8_patterns_plain.h"
#include "rle/rle8_patterns_sse2.h"
#include "rle/rle8_runs_plain.h"
#include "rle/rle8_runs_sse2.h"

namespace dovu::test {
namespace {

#if DOVU_HAVE_SSE2

// Pixel words as the entry conversion gives them: 24 bits, the top byte 0.
void RandomPixels(std::mt19937 &random, std::uint32_t pixels[4]) {
    for (int k = 0; k < 4; ++k) pixels[k] = random() & 0xFF'FFFFu;
}

// Random lumas and chroma offsets anywhere in the range the colour tables
// give (-256 to 254), against a clamp table laid out as the instance's.
TEST(SimdPairs, CinepakEntryPixels) {
    std::array<std::uint8_t, kClampBlockBytes> clampBlock{};
    for (std::uint32_t i = 0; i < kClampBlockBytes; ++i) {
        clampBlock[i] = static_cast<std::uint8_t>(std::clamp(static_cast<int>(i) - kClampZero, 0, 255));
    }
    const std::uint8_t *clamp = clampBlock.data() + kClampZero;
    std::mt19937 random(1992);
    std::uniform_int_distribution<std::int32_t> offset(-256, 254);
    for (int round = 0; round < 100000; ++round) {
        const CinepakChromaOffsets offsets{offset(random), offset(random), offset(random)};
        std::uint8_t lumas[4];
        for (std::uint8_t &y : lumas) y = static_cast<std::uint8_t>(random());
        std::uint32_t plainPixels[4], simdPixels[4];
        plain::CinepakEntryPixels(lumas, offsets, clamp, plainPixels);
        sse2::CinepakEntryPixels(lumas, offsets, clamp, simdPixels);
        ASSERT_EQ(std::memcmp(plainPixels, simdPixels, sizeof plainPixels), 0)
            << "offsets " << offsets.blue << " " << offsets.green << " " << offsets.red << ", round " << round;
    }
}

TEST(SimdPairs, CinepakStoreWriters) {
    std::mt19937 random(15);
    for (int round = 0; round < 5000; ++round) {
        std::uint32_t pixels[4];
        RandomPixels(random, pixels);
        // Zeroed, as the page allocator gives a store: a V1 slot's padding
        // stays 0 in both.
        std::uint64_t plainRows[2] = {}, simdRows[2] = {};
        plain::CinepakWriteV4Entry(plainRows, pixels);
        sse2::CinepakWriteV4Entry(simdRows, pixels);
        ASSERT_EQ(std::memcmp(plainRows, simdRows, sizeof plainRows), 0) << "V4, round " << round;
        std::uint8_t plainSlots[32] = {}, simdSlots[32] = {};
        plain::CinepakWriteV1Entry(plainSlots, pixels);
        sse2::CinepakWriteV1Entry(simdSlots, pixels);
        ASSERT_EQ(std::memcmp(plainSlots, simdSlots, sizeof plainSlots), 0) << "V1, round " << round;
    }
}

// Runs of whole V4 blocks along a row, painted as the vector walk paints
// them (every block but the run's last by the spilling painter, the last by
// the exact one) with either set, into pictures of the same random bytes.
// The pictures must agree everywhere, the bytes right of the run and the
// rows above and below it included.
TEST(SimdPairs, CinepakV4BlockRuns) {
    std::mt19937 random(1995);
    CinepakV4Codebook store{};
    for (std::uint32_t e = 0; e < kCinepakCodebookEntries; ++e) {
        std::uint32_t pixels[4];
        RandomPixels(random, pixels);
        plain::CinepakWriteV4Entry(store.rows[e], pixels);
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
            const std::uint64_t *rows[4] = {store.rows[index[0]], store.rows[index[1]], store.rows[index[2]],
                                            store.rows[index[3]]};
            if (b + 1 < run) {
                plain::CinepakPutV4BlockSpilling(plainOut, stride, rows[0], rows[1], rows[2], rows[3]);
                sse2::CinepakPutV4BlockSpilling(simdOut, stride, rows[0], rows[1], rows[2], rows[3]);
            } else {
                CinepakPutV4(plainOut, stride, index, store);
                CinepakPutV4(simdOut, stride, index, store);
            }
        }
        ASSERT_EQ(plain, simd) << "width " << width << ", blocks " << first << " to " << first + run - 1;
    }
}

// RLE8 run patterns of random palettes, every entry's fourth byte random too.
TEST(SimdPairs, Rle8Patterns) {
    std::mt19937 random(1987);
    for (int round = 0; round < 1000; ++round) {
        std::array<PaletteEntry, 256> palette{};
        for (PaletteEntry &entry : palette) {
            entry = PaletteEntry{static_cast<std::uint8_t>(random()), static_cast<std::uint8_t>(random()),
                                 static_cast<std::uint8_t>(random()), static_cast<std::uint8_t>(random())};
        }
        std::uint64_t plainPatterns[256], simdPatterns[256];
        plain::Rle8BuildPatterns(palette.data(), plainPatterns);
        sse2::Rle8BuildPatterns(palette.data(), simdPatterns);
        ASSERT_EQ(std::memcmp(plainPatterns, simdPatterns, sizeof plainPatterns), 0) << "round " << round;
    }
}

// RLE8 runs of every length a pair can code, of random colours (the
// patterns as Rle8Colours makes them from palette entries whose fourth byte
// is random too), at random places in a row of random bytes: both sets must
// give the same row, the bytes beside the run included.
TEST(SimdPairs, Rle8Runs) {
    std::mt19937 random(2024);
    std::array<PaletteEntry, 256> palette{};
    for (PaletteEntry &entry : palette) {
        entry = PaletteEntry{static_cast<std::uint8_t>(random()), static_cast<std::uint8_t>(random()),
                             static_cast<std::uint8_t>(random()), static_cast<std::uint8_t>(random())};
    }
    const Rle8Colours colours(palette.data());
    for (std::uint32_t count = 1; count <= 255; ++count) {
        for (int round = 0; round < 20; ++round) {
            const std::size_t before = 3 * (random() % 8);
            std::vector<std::uint8_t> plain(before + 3 * std::size_t{count} + 24);
            for (std::uint8_t &byte : plain) byte = static_cast<std::uint8_t>(random());
            std::vector<std::uint8_t> simd = plain;
            const std::uint64_t pattern = colours.Pattern(static_cast<std::uint8_t>(random()));
            plain::Rle8FillRun(plain.data() + before, count, pattern);
            sse2::Rle8FillRun(simd.data() + before, count, pattern);
            ASSERT_EQ(plain, simd) << count << " pixels at byte " << before;
        }
    }
}

#else

TEST(SimdPairs, PlainPathsOnly) { GTEST_SKIP() << "built without the SSE2 paths: nothing to compare"; }

#endif

}  // namespace
}  // namespace dovu::test
