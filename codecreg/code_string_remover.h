// SPDX-License-Identifier: BSD-2-Clause
// The registration remover's walk over a code string.
#pragma once

#include <cstdint>

namespace dovu {

using CodecRegistryFunction = std::uint32_t (*)(void *record, std::uint32_t flags);

// Removes every registration of each code in `codeString` through `registry`
// (see dovuCodecEntry in dovu/codecreg.h).  A null string makes no call.
void RemoveCodeRegistrations(const std::uint8_t *codeString, CodecRegistryFunction registry);

}  // namespace dovu
