// SPDX-License-Identifier: BSD-2-Clause
#include "media/avi/avi_indexes.h"

namespace dovu::host {

namespace {

constexpr std::uint32_t kIndexEntrySize = 16;
// Both OpenDML indexes begin with 24 bytes: the longs an entry, sub-type,
// type, entries in use and chunk id, then 12 bytes of the type's own.
constexpr std::uint32_t kOpenDmlHeaderSize = 24;
constexpr std::uint8_t kIndexOfIndexes = 0x00;
constexpr std::uint8_t kIndexOfChunks = 0x01;
constexpr std::uint32_t kSuperEntrySize = 16;     // offset (64 bits), size, duration
constexpr std::uint32_t kStandardEntrySize = 8;   // offset, size
constexpr std::uint32_t kNotKeyFrame = 1u << 31;  // the size's top bit

std::uint64_t Le64(ByteReader64 &reader) {
    const std::uint64_t low = reader.le32();
    return low | std::uint64_t{reader.le32()} << 32;
}

}  // namespace

bool ChunkHeaderMatches(ByteSpan bytes, std::uint64_t at, std::uint32_t id, std::uint32_t size) {
    ByteReader64 header = bytes.ReaderAt(at);
    return header.has(8) && header.le32() == id && header.le32() == size && header.has(size);
}

std::optional<std::vector<IndexedChunk>> ChunksInIdx1(ByteSpan bytes, std::uint64_t entries, std::uint64_t count,
                                                      std::uint64_t moviWord,
                                                      const std::function<bool(std::uint32_t)> &isRead) {
    std::vector<IndexedChunk> listed;
    std::optional<std::uint64_t> base;
    for (std::uint64_t i = 0; i < count; ++i) {
        // An entry is the chunk id, flags, offset and size.
        ByteReader64 entry = bytes.ReaderAt(entries + i * kIndexEntrySize);
        const std::uint32_t id = entry.le32();
        entry.skip(4);
        const std::uint32_t offset = entry.le32();
        const std::uint32_t size = entry.le32();
        if (!base && isRead(id)) {
            for (std::uint64_t candidate : {moviWord, std::uint64_t{0}}) {
                if (ChunkHeaderMatches(bytes, candidate + offset, id, size)) {
                    base = candidate;
                    break;
                }
            }
            if (!base) return std::nullopt;
        }
        listed.push_back({offset, id, size});
    }
    if (!base) return std::nullopt;
    for (IndexedChunk &chunk : listed) chunk.at += *base;
    return listed;
}

namespace {

// The entries of the standard index whose chunk header is at `at`.
bool AppendChunksInStandardIndex(ByteSpan bytes, std::uint64_t at, std::vector<IndexedChunk> &out) {
    ByteReader64 header = bytes.ReaderAt(at);
    if (!header.has(8)) return false;
    header.skip(4);
    const std::uint32_t size = header.le32();
    if (size < kOpenDmlHeaderSize || !header.has(size)) return false;
    bytes.WillRead(at + 8, size);
    ByteReader64 index = bytes.Part(at + 8, size);
    const std::uint16_t longsPerEntry = index.le16();
    const std::uint8_t subType = index.u8();
    const std::uint8_t type = index.u8();
    const std::uint32_t count = index.le32();
    const std::uint32_t id = index.le32();
    const std::uint64_t base = Le64(index);
    index.skip(4);
    if (longsPerEntry != kStandardEntrySize / 4 || subType != 0 || type != kIndexOfChunks ||
        count > (size - kOpenDmlHeaderSize) / kStandardEntrySize) {
        return false;
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        // The offset is of the chunk's payload, from the index's base.
        const std::uint64_t payload = base + index.le32();
        const std::uint32_t sizeAndFlag = index.le32();
        if (payload < 8 || payload < base) return false;
        out.push_back({payload - 8, id, sizeAndFlag & ~kNotKeyFrame, (sizeAndFlag & kNotKeyFrame) == 0});
    }
    return true;
}

}  // namespace

bool AppendChunksInSuperIndex(ByteSpan bytes, std::uint64_t payload, std::uint64_t size,
                              std::vector<IndexedChunk> &out) {
    if (size < kOpenDmlHeaderSize) return false;
    ByteReader64 index = bytes.Part(payload, size);
    const std::uint16_t longsPerEntry = index.le16();
    index.skip(1);  // the sub-type, which a super index passes on to its indexes
    const std::uint8_t type = index.u8();
    const std::uint32_t count = index.le32();
    index.skip(16);  // chunk id, reserved
    if (longsPerEntry != kSuperEntrySize / 4 || type != kIndexOfIndexes ||
        count > (size - kOpenDmlHeaderSize) / kSuperEntrySize) {
        return false;
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint64_t at = Le64(index);
        index.skip(8);  // the index's size and the duration it covers
        if (!AppendChunksInStandardIndex(bytes, at, out)) return false;
    }
    return true;
}

}  // namespace dovu::host
