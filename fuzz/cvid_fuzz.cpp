// SPDX-License-Identifier: BSD-2-Clause
// DOVUCVID under hostile headers, frames and memory, through the shared codec
// driver (codec_fuzz_driver.h): allocations of the open and of frames fail
// where the input says, and close gives back every block.  The two
// instances see the same frames, so their codebooks stay in step.
#include "cvid/cinepak_descriptor.h"
#include "fuzz/codec_fuzz_driver.h"

namespace {

using dovu::fuzz::ExactBytes;

// Most random frames fail the admission test on their 24-bit length field
// (bytes 1 to 3), which must equal sourceLength or be odd and one less.
// Selector 1 writes sourceLength there; 2 the odd length one less when
// sourceLength is even; 3 also keeps the strip count (bytes 8 and 9) within
// the 15 strips a frame may use.
void AdmitFrame(ExactBytes &frame, std::uint32_t sourceLength, unsigned selector) {
    if (frame.size() < 4) return;
    std::uint32_t field = sourceLength;
    if (selector == 2 && sourceLength > 0 && sourceLength % 2 == 0) field = sourceLength - 1;
    std::uint8_t *bytes = frame.data();
    bytes[1] = static_cast<std::uint8_t>(field >> 16);
    bytes[2] = static_cast<std::uint8_t>(field >> 8);
    bytes[3] = static_cast<std::uint8_t>(field);
    if (selector == 3 && frame.size() >= 10) {
        bytes[8] = 0;
        bytes[9] = static_cast<std::uint8_t>(bytes[9] % 16);
    }
}

const dovu::fuzz::CodecModule kModule{
    .entry = dovuCVIDEntry,
    .description = &dovu::kCinepakDescriptor,
    .bitCounts = {24, 24, 32},
    .allocates = true,
    .paintsFromFrameAlone = false,
    // Without the decompression set-up there are no colour tables.
    .decodesAfter = dovu::fuzz::DecodesAfterDecompressionSetUp,
    .prepareFrame = AdmitFrame,
};

}  // namespace

DOVU_CODEC_FUZZ_TARGET(kModule)
