// SPDX-License-Identifier: BSD-2-Clause
#include "codecreg/code_string_remover.h"

#include <cstddef>
#include <cstring>

#include "dovu/codecreg.h"
#include "platform/byte_writer.h"

namespace dovu {
namespace {

constexpr std::uint32_t kRemoveByCode = CODEC_REGISTRY_REMOVE | CODEC_REGISTRY_MATCH_CODE;  // 0x802
constexpr std::size_t kCodeOffset = 300;

}  // namespace

void RemoveCodeRegistrations(const std::uint8_t *codeString, CodecRegistryFunction registry) {
    if (codeString == nullptr) return;
    alignas(4) std::uint8_t record[CODEC_REGISTRY_RECORD_SIZE];
    for (std::size_t k = 0;; k += 4) {
        // Byte by byte, so that a zero inside a group stops the walk before
        // anything past it is read; such a short group is not a code.
        std::uint32_t code = 0;
        for (std::size_t i = 0; i < 4; ++i) {
            const std::uint8_t byte = codeString[k + i];
            if (byte == 0) return;
            code = code << 8 | byte;
        }
        std::memset(record, 0, sizeof record);
        StoreLe32(record, CODEC_REGISTRY_RECORD_SIZE);
        StoreLe32(record + kCodeOffset, code);
        // The registry may write into the record; it gets it back as it left it.
        while (registry(record, kRemoveByCode) == 0) {
        }
    }
}

}  // namespace dovu
