// SPDX-License-Identifier: BSD-2-Clause
#include "output/frame_md5.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace dovu::host {

std::string Md5Hex(const std::uint8_t *data, std::size_t size) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // The buffer has room for the largest digest libcrypto makes; length comes back as 16 for MD5,
    // hence 32 digits.
    if (EVP_Digest(data, size, digest, &length, EVP_md5(), nullptr) != 1) {
        throw std::runtime_error("libcrypto could not compute an MD5");
    }
    return HexDigits(digest, length);
}

std::string HexDigits(const unsigned char *digest, std::size_t size) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < size; ++i) {
        // High half first, so the byte 0x3F becomes 3f.
        text += kHex[digest[i] >> 4];
        text += kHex[digest[i] & 15];
    }
    return text;
}

}  // namespace dovu::host
