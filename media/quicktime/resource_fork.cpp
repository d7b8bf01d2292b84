// SPDX-License-Identifier: BSD-2-Clause
#include "media/quicktime/resource_fork.h"

#include "platform/four_character_code.h"

namespace dovu::host {

namespace {

// Sizes in bytes. The map's 28 are the header copy, 8 more, and the two 16-bit list offsets: 16 +
// 8 + 2 + 2.
constexpr std::uint64_t kForkHeader = 16;
constexpr std::uint64_t kMapHeader = 28;
constexpr std::uint64_t kTypeEntry = 8;
constexpr std::uint64_t kReference = 12;

std::string Damaged(const std::string &what) { return "the resource fork's map is damaged (" + what + ")"; }

}  // namespace

// Follows the offsets from the header to the map, its type list, the type's first reference and
// the data. A failure on the way returns no resource and a text saying which part did not fit.
ResourceLookup FindFirstResource(ByteSpan fork, std::uint32_t type) {
    const std::string typeName = FourCharacterCode::FromLittleEndian(type).Quoted();
    if (!fork.Has(0, kForkHeader)) {
        return {std::nullopt, "the resource fork is cut short (" + std::to_string(fork.size()) + " bytes)"};
    }
    ByteReader64 header = fork.ReaderAt(0);
    const std::uint64_t dataAt = header.be32();
    const std::uint64_t mapAt = header.be32();
    const std::uint64_t dataLength = header.be32();
    const std::uint64_t mapLength = header.be32();
    if (!fork.Has(mapAt, mapLength) || !fork.Has(dataAt, dataLength)) {
        return {std::nullopt, "the resource fork is cut short: it has " + std::to_string(fork.size()) +
                                  " bytes, its header places its map at " + std::to_string(mapAt) + " (" +
                                  std::to_string(mapLength) + " bytes) and its data at " + std::to_string(dataAt) +
                                  " (" + std::to_string(dataLength) + " bytes)"};
    }
    // Makes the read of the type list's offset at byte 24 lie inside the map.
    if (mapLength < kMapHeader) return {std::nullopt, Damaged("a map of " + std::to_string(mapLength) + " bytes")};
    // Offsets are checked against the map alone from here on, so one that leaves the map fails
    // even where the fork has bytes beyond it.
    const ByteSpan map(fork.At(mapAt), mapLength);
    ByteReader64 fields = map.ReaderAt(24);
    const std::uint64_t typeListAt = fields.be16();
    // The type list's count; 0xFFFF, one less than none, for a fork without resources.
    if (!map.Has(typeListAt, 2))
        return {std::nullopt, Damaged("its type list at " + std::to_string(typeListAt) + " lies outside its " +
                                      std::to_string(mapLength) + " bytes")};
    ByteReader64 types = map.ReaderAt(typeListAt);
    // The stored number is one less than the count: 2 means 3 types, and 0xFFFF + 1 is masked to
    // 0.
    const std::uint64_t typeCount = (types.be16() + 1) & 0xFFFF;
    // One check covers every 8-byte entry that the loop reads.
    if (!map.Has(typeListAt + 2, typeCount * kTypeEntry)) {
        return {std::nullopt, Damaged("its " + std::to_string(typeCount) + " types run past its end")};
    }
    for (std::uint64_t t = 0; t < typeCount; ++t) {
        // Read little-endian, unlike the numbers, to put the first character in the lowest byte as
        // in `type`.
        const std::uint32_t listed = types.le32();
        types.skip(2);  // its count less 1: the first reference is the one taken
        // Read before the comparison, so that a type passed over leaves the reader at the next
        // entry.
        const std::uint64_t referencesAt = typeListAt + types.be16();
        if (listed != type) continue;
        if (!map.Has(referencesAt, kReference)) {
            return {std::nullopt, Damaged("the references of " + typeName + " at " + std::to_string(referencesAt) +
                                          " lie outside it")};
        }
        ByteReader64 reference = map.ReaderAt(referencesAt);
        FoundResource found;
        // Ids are signed: 0xFF80 is -128.
        found.id = static_cast<std::int16_t>(reference.be16());
        reference.skip(3);  // the name's offset, the attributes
        const std::uint64_t at = reference.be24();
        const std::string what = typeName + " resource " + std::to_string(found.id);
        ByteReader64 length = fork.ReaderAt(dataAt + at);
        found.length = length.be32();
        found.offset = dataAt + at + 4;
        // The first test keeps the subtraction from wrapping. With 100 bytes of data and a
        // resource at 90, its length field ends at 94 and at most 6 bytes may follow.
        if (at + 4 > dataLength || found.length > dataLength - at - 4) {
            return {std::nullopt, "the resource fork is damaged: the " + what + " (" + std::to_string(found.length) +
                                      " bytes at " + std::to_string(at) + " in the resource data) runs past its " +
                                      std::to_string(dataLength) + " bytes"};
        }
        return {found, ""};
    }
    return {std::nullopt, "the resource fork holds no " + typeName + " resource"};
}

}  // namespace dovu::host
