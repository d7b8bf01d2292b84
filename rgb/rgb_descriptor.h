// SPDX-License-Identifier: BSD-2-Clause
// DOVURGB's values and decoder: uncompressed 8-bit palettised frames.
#pragma once

#include "frame/module_descriptor.h"
#include "rgb/rgb_expand.h"

namespace dovu {

inline constexpr ModuleDescriptor<const PalettedInstance> kRgbDescriptor{
    {
        .code = "RGB",
        .name = "dovuCODEC/2 (rgb)",
        .bitCounts = {8, 8},
        .paletteBitCount = 8,
        .compressionSetUp = CompressionSetUp::CommonTests,
        .compressAnswer = CompressAnswer::NotOffered,
    },
    RgbExpandFrame,
};

}  // namespace dovu
