// SPDX-License-Identifier: BSD-2-Clause
// DOVUCVID's values and decoder: Cinepak frames.
#pragma once

#include "cvid/cinepak_frame.h"
#include "frame/module_descriptor.h"

namespace dovu {

inline constexpr ModuleDescriptor<CinepakInstance> kCinepakDescriptor{
    {
        .code = "CVID",
        .name = "dovuCODEC/2 (cvid)",
        .bitCounts = {24, 24},
        .paletteBitCount = 0,
        .compressionSetUp = CompressionSetUp::CommonTests,
        .compressAnswer = CompressAnswer::NotOffered,
    },
    CinepakDecodeFrame,
};

}  // namespace dovu
