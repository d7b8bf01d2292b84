// SPDX-License-Identifier: BSD-2-Clause
// DOVURGB under hostile headers and frames, through the shared codec driver
// (codec_fuzz_driver.h): every pixel comes from the frame and the palette.
#include "fuzz/codec_fuzz_driver.h"
#include "rgb/rgb_descriptor.h"

namespace {

const dovu::fuzz::CodecModule kModule{
    .entry = dovuRGBEntry,
    .description = &dovu::kRgbDescriptor,
    .bitCounts = {8, 8, 24},
    // Compression alone keeps no palette, so nothing is expanded.
    .decodesAfter = dovu::fuzz::DecodesAfterDecompressionSetUp,
};

}  // namespace

DOVU_CODEC_FUZZ_TARGET(kModule)
