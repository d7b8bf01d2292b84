// SPDX-License-Identifier: BSD-2-Clause
#include "output/wave_format.h"

#include <algorithm>

#include "platform/byte_writer.h"

namespace dovu::host {

namespace {

constexpr std::uint16_t kPcmTag = 1;
constexpr std::uint16_t kFloatTag = 3;
constexpr std::uint16_t kExtensibleTag = 0xFFFE;
// WAVE_FORMAT_EXTENSIBLE's 22 bytes: the valid bits, the speakers, and the
// sub-format's GUID, whose first two bytes are the format tag it stands for.
constexpr std::uint16_t kExtensionSize = 22;
constexpr std::uint8_t kGuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                        0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

void Put16(std::vector<std::uint8_t> &out, std::uint16_t value) {
    out.resize(out.size() + 2);
    StoreLe16(out.data() + out.size() - 2, value);
}

void Put32(std::vector<std::uint8_t> &out, std::uint32_t value) {
    out.resize(out.size() + 4);
    StoreLe32(out.data() + out.size() - 4, value);
}

}  // namespace

std::vector<std::uint8_t> WaveFormatOf(const PcmFormat &pcm) {
    const bool extensible = pcm.channels > 2 || pcm.bits > 16 || pcm.sampleRate > 48000;
    const std::uint16_t tag = pcm.isFloat ? kFloatTag : kPcmTag;
    std::vector<std::uint8_t> format;
    Put16(format, extensible ? kExtensibleTag : tag);
    Put16(format, pcm.channels);
    Put32(format, pcm.sampleRate);
    Put32(format, static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t{pcm.sampleRate} * pcm.frameBytes(),
                                                                     0xFFFFFFFF)));
    Put16(format, static_cast<std::uint16_t>(pcm.frameBytes()));
    Put16(format, pcm.bits);
    if (extensible) {
        Put16(format, kExtensionSize);
        Put16(format, pcm.bits);
        Put32(format, pcm.channelMask);
        Put16(format, tag);
        format.insert(format.end(), std::begin(kGuidTail), std::end(kGuidTail));
    } else if (pcm.isFloat) {
        Put16(format, 0);  // formats other than PCM carry the size of what follows
    }
    return format;
}

}  // namespace dovu::host
