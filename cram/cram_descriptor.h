// SPDX-License-Identifier: BSD-2-Clause
// DOVUCRAM's values and decoder: Microsoft Video 1 ('CRAM'), 16-bit colours
// or 8-bit palette indices, fixed per instance by the source bit count.
#pragma once

#include "cram/video1_decode.h"
#include "frame/module_descriptor.h"

namespace dovu {

inline constexpr ModuleDescriptor<const PalettedInstance> kCramDescriptor{
    {
        .code = "CRAM",
        .name = "dovuCODEC/2 (cram)",
        .bitCounts = {16, 8},
        .paletteBitCount = 8,
        .compressionSetUp = CompressionSetUp::CommonTests,
        .compressAnswer = CompressAnswer::NotOffered,
    },
    Video1DecodeFrame,
};

}  // namespace dovu
