// SPDX-License-Identifier: BSD-2-Clause
// What a codec module puts into the shared frame: its traits type.
//
//   using Instance                         slot type (CodecInstanceFields first)
//   static constexpr const ModuleDescriptor<...> &kDescriptor
//                                          the module's values and decoder
//                                          (module_descriptor.h)
//   static bool SetUp(Instance &, uint32_t openFlags)  further decompression set-up
//   static void Release(Instance &)        gives back what SetUp obtained
//   static bool ReadyToDecode(const Instance &)
//
// A module whose instances obtain nothing at open takes SetUp and Release
// from NothingToSetUp.
#pragma once

#include <cstdint>

#include "frame/module_descriptor.h"

namespace dovu {

struct NothingToSetUp {
    template <class Instance>
    static bool SetUp(Instance &, std::uint32_t) {
        return true;
    }
    template <class Instance>
    static void Release(Instance &) {}
};

}  // namespace dovu
