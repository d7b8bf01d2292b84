// DOVUCRAM under hostile headers and frames, both depths, through the shared
// codec driver (codec_fuzz_driver.h).
#include "fuzz/codec_fuzz_driver.h"

namespace {

const dovu::fuzz::CodecModule kModule{
    .entry = dovuCRAMEntry,
    .bitCounts = {16, 8, 24},
    .acceptsBitCount = [](std::uint32_t bitCount) { return bitCount == 8 || bitCount == 16; },
    .takesPalette = [](std::uint32_t bitCount) { return bitCount == 8; },
    .refusesCompression = false,
    .answersPictureSize = false,
    .allocates = false,
    .paintsFromFrameAlone = true,
    // An instance opened for compression alone has bit count 0 and decodes
    // 16-bit frames at its headers' size.
    .decodesAfter = [](const dovu::fuzz::OpenChoice &) { return true; },
    .prepareFrame = nullptr,
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    return dovu::fuzz::RunCodecFuzzInput(kModule, data, size);
}
