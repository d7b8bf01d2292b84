// SPDX-License-Identifier: BSD-2-Clause
// The MD5 of a picture, through OpenSSL's libcrypto, for --md5: one line a
// frame, so that two decodings can be compared; and the hexadecimal form of
// any digest (the folder report's SHA-256 too).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace dovu::host {

// 32 lower-case hexadecimal digits.
std::string Md5Hex(const std::uint8_t *data, std::size_t size);

// A digest's bytes as lower-case hexadecimal digits, two a byte.
std::string HexDigits(const unsigned char *digest, std::size_t size);

}  // namespace dovu::host
