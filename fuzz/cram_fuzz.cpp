// SPDX-License-Identifier: BSD-2-Clause
// DOVUCRAM under hostile headers and frames, both depths, through the shared
// codec driver (codec_fuzz_driver.h).
#include "cram/cram_descriptor.h"
#include "fuzz/codec_fuzz_driver.h"

namespace {

const dovu::fuzz::CodecModule kModule{
    .entry = dovuCRAMEntry,
    .description = &dovu::kCramDescriptor,
    .bitCounts = {16, 8, 24},
    // An instance opened for compression alone has bit count 0 and decodes
    // 16-bit frames at its headers' size.
    .decodesAfter = [](const dovu::fuzz::OpenChoice &) { return true; },
};

}  // namespace

DOVU_CODEC_FUZZ_TARGET(kModule)
