// SPDX-License-Identifier: BSD-2-Clause
// The Cinepak instance slot, its memory blocks and the codebook store.
#pragma once

#include <cstdint>

#include "cvid/cinepak_codebook_store.h"
#include "frame/codec_instance.h"

namespace dovu {

// Cinepak frames carry at most 15 strips; the slot keeps 16 store pointers
// per kind, so index 15 always stays null.
constexpr std::uint32_t kCinepakStoreSlots = 16;
constexpr std::uint32_t kCinepakMaxStrips = 15;

// Clamp block layout: entry v of the clamp table is byte 256 + v, so every
// v from -256 to 639 reads v limited to 0..255.
constexpr std::uint32_t kClampBlockBytes = 1408;
constexpr std::int32_t kClampZero = 256;

struct CinepakInstance : CodecInstanceFields {
    std::int32_t *blueFromU;   // blue offset in levels, per chroma index of U
    std::int32_t *redFromV;    // red offset in levels, per chroma index of V
    std::int32_t *greenFromU;  // green part in 1/65536 level, per chroma index of U
    std::int32_t *greenFromV;  // the same for V (the system conversion builds in the rounding half, 32768)
    CinepakV4Codebook *v4Stores[kCinepakStoreSlots];
    CinepakV1Codebook *v1Stores[kCinepakStoreSlots];
    std::uint8_t *clampBlock;
    // 1 when the grey codebook chunks load (an instance opened for the
    // stream's colours); 0 when they are passed over, as the platform's
    // decoder passes them.
    std::uint32_t loadsGreyCodebooks;
};

}  // namespace dovu
