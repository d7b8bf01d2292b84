// SPDX-License-Identifier: BSD-2-Clause
// DOVUCVID: Cinepak frames.
#include "cvid/cinepak_descriptor.h"
#include "cvid/cinepak_tables.h"
#include "frame/codec_frame.h"

namespace dovu {

struct CinepakTraits {
    using Instance = CinepakInstance;
    static constexpr const auto &kDescriptor = kCinepakDescriptor;

    // A set-up that fails gives back what it obtained, so the slot stays free
    // with nothing outstanding.
    static bool SetUp(Instance &instance, std::uint32_t openFlags) {
        const CinepakColour colour =
            (openFlags & CODEC_OPEN_STREAM_COLOUR) != 0 ? CinepakColour::Stream : CinepakColour::System;
        if (!CinepakBuildTables(instance, colour) || !CinepakBuildClamp(instance)) {
            CinepakReleaseMemory(instance);
            return false;
        }
        instance.loadsGreyCodebooks = colour == CinepakColour::Stream ? 1 : 0;
        return true;
    }
    static void Release(Instance &instance) { CinepakReleaseMemory(instance); }
    static bool ReadyToDecode(const Instance &instance) {
        return instance.blueFromU != nullptr && instance.redFromV != nullptr && instance.greenFromU != nullptr &&
               instance.greenFromV != nullptr && instance.clampBlock != nullptr;
    }
};

}  // namespace dovu

DOVU_DEFINE_CODEC_MODULE(dovu::CinepakTraits, dovuCVIDEntry)
