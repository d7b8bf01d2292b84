// SPDX-License-Identifier: BSD-2-Clause
// The chunks an AVI file's indexes list, placed in the file: idx1's
// entries, and the entries of OpenDML's standard indexes ('ix00' chunks)
// that a stream's super index ('indx' in its strl) leads to.  What they
// list is not checked against the chunks themselves here (the reader does
// that as far as it is asked to); only the indexes' own bytes are read, all
// inside the file.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "media/file_bytes.h"

namespace dovu::host {

// A chunk as an index places it: its header at `at` in the file.
struct IndexedChunk {
    std::uint64_t at;
    std::uint32_t id;
    std::uint32_t size;
    bool keyFrame = true;  // as the index flags it (idx1's and OpenDML's flags differ in form)
};

// True when the chunk header at `at` has this id and size, and its payload
// lies inside the file.
bool ChunkHeaderMatches(ByteSpan bytes, std::uint64_t at, std::uint32_t id, std::uint32_t size);

// idx1's `count` entries from `entries` on.  Offsets count from the 'movi'
// word at `moviWord`, but some writers count from the start of the file:
// the first entry that `isRead` takes must lead to its own chunk from one
// of them, which then holds for all.  None when it leads to neither.
std::optional<std::vector<IndexedChunk>> ChunksInIdx1(ByteSpan bytes, std::uint64_t entries, std::uint64_t count,
                                                      std::uint64_t moviWord,
                                                      const std::function<bool(std::uint32_t)> &isRead);

// The chunks of the standard indexes that the super index whose payload
// is the `size` bytes at `payload` lists, appended to `out`; false when an
// index is not one of chunks in the form OpenDML gives (one 32-bit offset
// and one size an entry), or lies outside the file.
bool AppendChunksInSuperIndex(ByteSpan bytes, std::uint64_t payload, std::uint64_t size,
                              std::vector<IndexedChunk> &out);

}  // namespace dovu::host
