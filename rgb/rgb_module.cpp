// SPDX-License-Identifier: BSD-2-Clause
// DOVURGB: uncompressed 8-bit palettised frames.
#include "frame/codec_frame.h"
#include "rgb/rgb_descriptor.h"

namespace dovu {

struct RgbTraits : NothingToSetUp {
    using Instance = PalettedInstance;
    static constexpr const auto &kDescriptor = kRgbDescriptor;
    static bool ReadyToDecode(const Instance &instance) { return instance.palette != nullptr; }
};

}  // namespace dovu

DOVU_DEFINE_CODEC_MODULE(dovu::RgbTraits, dovuRGBEntry)
