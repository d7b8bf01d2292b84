// SPDX-License-Identifier: BSD-2-Clause
// DOVURLE under hostile headers and frames, through the shared codec driver
// (codec_fuzz_driver.h); also its answer to the compress message, for the
// instance's size and for any 32-bit size.
#include "fuzz/codec_fuzz_driver.h"
#include "rle/rle_descriptor.h"

namespace {

const dovu::fuzz::CodecModule kModule{
    .entry = dovuRLEEntry,
    .description = &dovu::kRleDescriptor,
    .bitCounts = {8, 8, 4},
};

}  // namespace

DOVU_CODEC_FUZZ_TARGET(kModule)
