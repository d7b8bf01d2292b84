// SPDX-License-Identifier: BSD-2-Clause
// DOVURLE's values and decoder: RLE8 frames.  The module compresses nothing;
// its answer to the compress message is the picture's size in pixels.
#pragma once

#include "frame/module_descriptor.h"
#include "rle/rle8_decode.h"

namespace dovu {

inline constexpr ModuleDescriptor<const PalettedInstance> kRleDescriptor{
    {
        .code = "RLE",
        .name = "dovuCODEC/2 (rle)",
        .bitCounts = {8, 8},
        .paletteBitCount = 8,
        .compressionSetUp = CompressionSetUp::Refused,
        .compressAnswer = CompressAnswer::PictureSize,
    },
    Rle8DecodeFrame,
};

}  // namespace dovu
