// SPDX-License-Identifier: BSD-2-Clause
// Numbers stored as bytes in a stated order: the one place the writers (the
// AVI, WAV and PNG writers, the registry's records, the registration
// remover) encode them, as the byte reader is the one place they are
// decoded.  The caller owns the bytes and has room for them.
#pragma once

#include <cstdint>

namespace dovu {

constexpr void StoreLe16(std::uint8_t *at, std::uint16_t value) {
    at[0] = static_cast<std::uint8_t>(value);
    at[1] = static_cast<std::uint8_t>(value >> 8);
}

constexpr void StoreLe32(std::uint8_t *at, std::uint32_t value) {
    at[0] = static_cast<std::uint8_t>(value);
    at[1] = static_cast<std::uint8_t>(value >> 8);
    at[2] = static_cast<std::uint8_t>(value >> 16);
    at[3] = static_cast<std::uint8_t>(value >> 24);
}

constexpr void StoreBe32(std::uint8_t *at, std::uint32_t value) {
    at[0] = static_cast<std::uint8_t>(value >> 24);
    at[1] = static_cast<std::uint8_t>(value >> 16);
    at[2] = static_cast<std::uint8_t>(value >> 8);
    at[3] = static_cast<std::uint8_t>(value);
}

}  // namespace dovu
