// SPDX-License-Identifier: BSD-2-Clause
// DOVUCRAM: Microsoft Video 1 ('CRAM').
#include "cram/cram_descriptor.h"
#include "frame/codec_frame.h"

namespace dovu {

struct CramTraits : NothingToSetUp {
    using Instance = PalettedInstance;
    static constexpr const auto &kDescriptor = kCramDescriptor;
    // An instance opened for compression alone has bit count 0 and decodes
    // 16-bit frames at its headers' size; 8-bit frames need the palette.
    static bool ReadyToDecode(const Instance &instance) {
        return instance.bitCount != 8 || instance.palette != nullptr;
    }
};

}  // namespace dovu

DOVU_DEFINE_CODEC_MODULE(dovu::CramTraits, dovuCRAMEntry)
