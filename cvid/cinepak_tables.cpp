// SPDX-License-Identifier: BSD-2-Clause
#include "cvid/cinepak_tables.h"

#include <initializer_list>

#include "platform/page_allocator.h"

namespace dovu {
namespace {

constexpr std::size_t kColourTableBytes = 256 * sizeof(std::int32_t);

// The single-precision numbers nearest to c / 2 * 65536 + 0.5 for
// c = 1.772 (blue), 1.402 (red), 0.34414 and 0.71414 (green, negative).
// x has at most 8 significant bits and each multiplier 24, so every product
// and sum below is exact in double precision.
constexpr double kBlueFromU = 58065.39453125;
constexpr double kRedFromV = 45941.234375;
constexpr double kGreenFromU = -11277.279296875;
constexpr double kGreenFromV = -23401.439453125;

std::int32_t *ObtainTable() { return static_cast<std::int32_t *>(platform::PageAllocate(kColourTableBytes)); }

// Truncation toward zero, then an arithmetic shift: the floor of the quotient.
std::int32_t LevelsOf(double scaled) { return static_cast<std::int32_t>(scaled + 32768) >> 16; }

// Green is kept in 1/65536 of a level, as the conversion adds its two parts
// and shifts by 16; here both parts are whole levels, so the shift is exact.
void FillStreamTables(CinepakInstance &instance) {
    for (int i = 0; i < 256; ++i) {
        // Index i is the chroma byte with bit 7 inverted: the byte read as a
        // signed number is i - 128.
        const std::int32_t chroma = i - 128;
        instance.blueFromU[i] = 2 * chroma;
        instance.redFromV[i] = 2 * chroma;
        // u / 2 truncated toward zero, as the players of these files decode
        // it; the floor would differ by 1 for every odd negative u.
        instance.greenFromU[i] = -(chroma / 2) * 65536;
        instance.greenFromV[i] = -chroma * 65536;
    }
}

void FillSystemTables(CinepakInstance &instance) {
    for (int i = 0; i < 256; ++i) {
        // Index i stands for the chroma value i - 127.5; x is twice that, odd,
        // so no index maps to zero.
        const double x = 2 * i - 255;
        instance.blueFromU[i] = LevelsOf(x * kBlueFromU);
        instance.redFromV[i] = LevelsOf(x * kRedFromV);
        instance.greenFromU[i] = static_cast<std::int32_t>(x * kGreenFromU);
        instance.greenFromV[i] = static_cast<std::int32_t>(x * kGreenFromV) + 32768;
    }
}

}  // namespace

bool CinepakBuildTables(CinepakInstance &instance, CinepakColour colour) {
    for (std::int32_t **table : {&instance.blueFromU, &instance.redFromV, &instance.greenFromU, &instance.greenFromV}) {
        *table = ObtainTable();
        if (*table == nullptr) return false;
    }
    if (colour == CinepakColour::Stream) {
        FillStreamTables(instance);
    } else {
        FillSystemTables(instance);
    }
    return true;
}

bool CinepakBuildClamp(CinepakInstance &instance) {
    auto *block = static_cast<std::uint8_t *>(platform::PageAllocate(kClampBlockBytes));
    if (block == nullptr) return false;
    // Bytes 0..255 stay 0 (the allocator zero-fills); bytes 896 and up are never read.
    for (int v = 0; v < 256; ++v) block[kClampZero + v] = static_cast<std::uint8_t>(v);
    for (int at = 512; at < 896; ++at) block[at] = 255;
    instance.clampBlock = block;
    return true;
}

void CinepakReleaseMemory(CinepakInstance &instance) {
    for (std::int32_t **table : {&instance.blueFromU, &instance.redFromV, &instance.greenFromU, &instance.greenFromV}) {
        platform::PageFree(*table);
        *table = nullptr;
    }
    platform::PageFree(instance.clampBlock);
    instance.clampBlock = nullptr;
    for (std::uint32_t i = 0; i < kCinepakStoreSlots; ++i) {
        platform::PageFree(instance.v4Stores[i]);
        platform::PageFree(instance.v1Stores[i]);
        instance.v4Stores[i] = nullptr;
        instance.v1Stores[i] = nullptr;
    }
}

}  // namespace dovu
