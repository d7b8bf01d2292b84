// SPDX-License-Identifier: BSD-2-Clause
#include "media/film/film_adx.h"

namespace dovu::host {

namespace {

constexpr std::uint16_t kAdxHeaderMark = 0x8000;
// The mark and the offset, which counts from the end of the two.
constexpr std::uint32_t kAdxHeaderHead = 4;

}  // namespace

bool TakeAdxHeader(ByteSpan file, AudioPacket &packet, std::vector<std::uint8_t> &header) {
    ByteReader64 chunk = file.Part(packet.offset, packet.size);
    const std::uint16_t mark = chunk.be16();
    const std::uint32_t length = kAdxHeaderHead + chunk.be16();
    if (chunk.exhausted() || mark != kAdxHeaderMark || length > packet.size || !file.Has(packet.offset, length))
        return false;
    const std::uint8_t *bytes = file.At(packet.offset);
    header.assign(bytes, bytes + length);
    packet.offset += length;
    packet.size -= length;
    return true;
}

}  // namespace dovu::host
