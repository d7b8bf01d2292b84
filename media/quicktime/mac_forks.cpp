// SPDX-License-Identifier: BSD-2-Clause
#include "media/quicktime/mac_forks.h"

#include <cstdio>

#include "platform/four_character_code.h"

namespace dovu::host {

namespace {

// Finds where the data fork and the resource fork lie inside one file that wraps them.
// ProbeMacWrapper tells the wrapper from the leading bytes; ReadMacForks probes without strictness
// and passes the bytes to the MacBinary or the Apple reader. Both readers check every fork they
// report against the file's size and give back offsets and lengths, not copies, so the places mean
// something only together with the same bytes. A failure comes back as a text with no forks.
constexpr std::uint64_t kMacBinaryHeader = 128;
// The CRC lies right behind the bytes it covers, so this is both its offset and the count of bytes
// to sum.
constexpr std::uint64_t kMacBinaryCrcAt = 124;
constexpr std::uint8_t kMacBinary2 = 129;
constexpr std::uint8_t kMacBinary3 = 130;
constexpr std::uint32_t kAppleSingle = 0x00051600u;
constexpr std::uint32_t kAppleDouble = 0x00051607u;
constexpr std::uint64_t kAppleHeader = 26;  // magic, version, filler, count
constexpr std::uint64_t kAppleEntry = 12;
constexpr std::uint32_t kDataForkEntry = 1;
constexpr std::uint32_t kResourceForkEntry = 2;
constexpr std::uint32_t kRealNameEntry = 3;

// Rounds up to whole blocks: 0 stays 0, 1 gives 128, 128 stays 128, 129 gives 256. The lengths
// passed in come from fields of at most 32 bits, so the sum cannot wrap.
std::uint64_t PaddedTo128(std::uint64_t length) { return (length + 127) / 128 * 128; }

std::string Hex16(std::uint16_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%04x", value);
    return text;
}

// The fields of a MacBinary II or III header other than its CRC.
bool MacBinaryShaped(ByteSpan bytes) {
    // The indexing below reaches byte 123 without a check of its own.
    if (!bytes.Has(0, kMacBinaryHeader)) return false;
    const std::uint8_t *header = bytes.At(0);
    const bool zeros = header[0] == 0 && header[74] == 0 && header[82] == 0;
    const bool nameLength = header[1] >= 1 && header[1] <= 63;
    const bool versions = (header[122] == kMacBinary2 || header[122] == kMacBinary3) && header[123] == kMacBinary2;
    return zeros && nameLength && versions;
}

bool MacBinaryCrcRight(ByteSpan bytes) {
    if (!bytes.Has(0, kMacBinaryHeader)) return false;
    ByteReader64 crc = bytes.ReaderAt(kMacBinaryCrcAt);
    return crc.be16() == MacBinaryCrc(bytes.At(0), kMacBinaryCrcAt);
}

MacForksResult ReadMacBinary(ByteSpan bytes) {
    if (!bytes.Has(0, kMacBinaryHeader)) return {std::nullopt, "the MacBinary header is cut short"};
    const std::uint8_t *header = bytes.At(0);
    ByteReader64 fields = bytes.ReaderAt(kMacBinaryCrcAt);
    const std::uint16_t stored = fields.be16();
    const std::uint16_t computed = MacBinaryCrc(header, kMacBinaryCrcAt);
    // The probe without strictness lets a header with a wrong CRC come this far, so that the
    // message can give both values. No length is taken from the header before this test passes.
    if (stored != computed) {
        return {std::nullopt, "not a whole MacBinary file: its header's CRC is " + Hex16(stored) + ", its bytes give " +
                                  Hex16(computed)};
    }
    MacForks forks;
    forks.wrapper = MacWrapper::MacBinary;
    // Either sign is enough: a header with version 129 at 122 but 'mBIN' at 102 is still named
    // MacBinary III.
    const bool three =
        header[122] == kMacBinary3 || bytes.ReaderAt(102).le32() == FourCharacterCode("mBIN").littleEndian();
    forks.wrapperName = three ? "MacBinary III" : "MacBinary II";
    // The limit of 63 keeps the name in bytes 2 to 64, short of the type at 65.
    forks.name.assign(reinterpret_cast<const char *>(header + 2), header[1] <= 63 ? header[1] : 63);
    fields.seek(83);
    const std::uint64_t dataLength = fields.be32();
    const std::uint64_t resourceLength = fields.be32();
    fields.seek(120);
    const std::uint64_t secondary = fields.be16();
    // With no secondary header, 1000 bytes of data and 300 of resource, the data fork starts at
    // 128, the resource fork at 128 + 1024 = 1152, and the file needs 1452 bytes.
    const std::uint64_t dataAt = kMacBinaryHeader + PaddedTo128(secondary);
    const std::uint64_t resourceAt = dataAt + PaddedTo128(dataLength);
    // The last fork needs its bytes, not its padding.
    const std::uint64_t needed = resourceLength > 0 ? resourceAt + resourceLength : dataAt + dataLength;
    if (needed > bytes.size()) {
        return {std::nullopt, "the " + forks.wrapperName + " file is cut short: its forks need " +
                                  std::to_string(needed) + " bytes, it has " + std::to_string(bytes.size())};
    }
    // A fork of length 0 stays unset, so callers take it as absent.
    if (dataLength > 0) forks.data = ForkPlace{dataAt, dataLength};
    if (resourceLength > 0) forks.resource = ForkPlace{resourceAt, resourceLength};
    return {forks, ""};
}

MacForksResult ReadAppleFile(ByteSpan bytes, MacWrapper wrapper) {
    MacForks forks;
    forks.wrapper = wrapper;
    forks.wrapperName = wrapper == MacWrapper::AppleSingle ? "AppleSingle" : "AppleDouble";
    if (!bytes.Has(0, kAppleHeader)) return {std::nullopt, "the " + forks.wrapperName + " header is cut short"};
    // Reading the count at 24 leaves the reader at 26, where the entries start, so the loop needs
    // no seek.
    ByteReader64 header = bytes.ReaderAt(24);
    const std::uint32_t count = header.be16();
    // Checks the whole list at once, which covers the loop's three reads an entry. At most 65535
    // entries make 786420 bytes, so the product cannot overflow.
    if (!bytes.Has(kAppleHeader, count * kAppleEntry)) {
        return {std::nullopt,
                "the " + forks.wrapperName + " file is cut short in its list of " + std::to_string(count) + " entries"};
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t id = header.be32();
        const std::uint64_t offset = header.be32();
        const std::uint64_t length = header.be32();
        // Other ids are passed over before the bounds check, so one that runs past the end does
        // not refuse the file.
        if (id != kDataForkEntry && id != kResourceForkEntry && id != kRealNameEntry) continue;
        if (!bytes.Has(offset, length)) {
            return {std::nullopt, "the " + forks.wrapperName + " file is cut short: its entry " + std::to_string(id) +
                                      " (" + std::to_string(length) + " bytes at byte " + std::to_string(offset) +
                                      ") runs past its " + std::to_string(bytes.size()) + " bytes"};
        }
        const ForkPlace place{offset, length};
        // The first entry of an id wins; a later one is ignored, though it too must lie inside the
        // file.
        if (id == kDataForkEntry && !forks.data) forks.data = place;
        if (id == kResourceForkEntry && !forks.resource) forks.resource = place;
        if (id == kRealNameEntry && forks.name.empty()) {
            forks.name.assign(reinterpret_cast<const char *>(bytes.At(offset)), length < 255 ? length : 255);
        }
    }
    return {forks, ""};
}

}  // namespace

// Works bit by bit from the highest: each byte is folded into the upper half, then eight shifts
// follow, with the polynomial applied whenever a 1 is shifted out. The single byte 0x01 starts as
// 0x0100, is 0x8000 after seven shifts, and the eighth gives 0x1021. No bytes give 0.
std::uint16_t MacBinaryCrc(const std::uint8_t *bytes, std::size_t size) {
    std::uint16_t crc = 0;
    for (std::size_t i = 0; i < size; ++i) {
        crc = static_cast<std::uint16_t>(crc ^ (bytes[i] << 8));
        for (int bit = 0; bit < 8; ++bit) {
            crc = static_cast<std::uint16_t>((crc & 0x8000) != 0 ? (crc << 1) ^ 0x1021 : crc << 1);
        }
    }
    return crc;
}

MacWrapper ProbeMacWrapper(ByteSpan bytes, bool strict) {
    ByteReader64 magic = bytes.ReaderAt(0);
    const std::uint32_t first = magic.be32();
    const std::uint32_t version = magic.be32();
    // Tested before MacBinary because both Apple magic numbers begin 00 05, which would also pass
    // for MacBinary's zero byte and a name length of 5.
    if ((first == kAppleSingle || first == kAppleDouble) && (version == 0x00010000u || version == 0x00020000u)) {
        return first == kAppleSingle ? MacWrapper::AppleSingle : MacWrapper::AppleDouble;
    }
    if (MacBinaryShaped(bytes) && (!strict || MacBinaryCrcRight(bytes))) return MacWrapper::MacBinary;
    return MacWrapper::None;
}

MacForksResult ReadMacForks(ByteSpan bytes) {
    // Not strict, so that a MacBinary header with a wrong CRC gets ReadMacBinary's message instead
    // of the general one at the end.
    const MacWrapper wrapper = ProbeMacWrapper(bytes, false);
    switch (wrapper) {
        case MacWrapper::MacBinary: return ReadMacBinary(bytes);
        case MacWrapper::AppleSingle:
        case MacWrapper::AppleDouble: return ReadAppleFile(bytes, wrapper);
        case MacWrapper::None: break;
    }
    return {std::nullopt, "neither MacBinary nor AppleSingle nor AppleDouble"};
}

}  // namespace dovu::host
