// SPDX-License-Identifier: BSD-2-Clause
// The instance slot of a codec module.  Every module's slot begins with the
// same five fields; the palettised modules add the caller's palette pointer,
// Cinepak its tables and stores.
#pragma once

#include <cstdint>

#include "dovu/codec.h"

namespace dovu {

struct CodecInstanceFields {
    std::uint32_t inUse;          // 0 free, 1 open
    std::uint32_t width;          // pixels, from the source header
    std::uint32_t height;         // pixels, from the source header
    std::uint32_t colorEncoding;  // written by the compression set-up only
    std::uint32_t bitCount;       // written by the decompression set-up
};

// Slot of the modules that read a caller's palette.  The palette stays the
// caller's: it is neither copied nor freed, and it is read again every frame.
struct PalettedInstance : CodecInstanceFields {
    const PaletteEntry *palette;
};

}  // namespace dovu
