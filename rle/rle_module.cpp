// SPDX-License-Identifier: BSD-2-Clause
// DOVURLE: RLE8 frames.
#include "frame/codec_frame.h"
#include "rle/rle_descriptor.h"

namespace dovu {

struct RleTraits : NothingToSetUp {
    using Instance = PalettedInstance;
    static constexpr const auto &kDescriptor = kRleDescriptor;
    // Width 0 would never end the fold at the right edge: such an instance
    // decodes nothing.
    static bool ReadyToDecode(const Instance &instance) { return instance.palette != nullptr && instance.width != 0; }
};

}  // namespace dovu

DOVU_DEFINE_CODEC_MODULE(dovu::RleTraits, dovuRLEEntry)
