// SPDX-License-Identifier: BSD-2-Clause
// Finds a resource in a Mac resource fork.
//
// A resource fork begins with 16 bytes: the offsets of its resource data
// and of its map, then their lengths.  Each resource's data is a 4-byte
// length and its bytes.  The map begins with a copy of those 16 bytes and
// 8 more, then the offsets, from the map's start, of the type list and of
// the name list (16 bits each, at 24 and 26).  The type list is the number
// of types less 1 (16 bits), then 8 bytes a type: the type, the number of
// its resources less 1, and the offset of its reference list from the start
// of the type list.  A reference is 12 bytes: the resource's id, the offset
// of its name (-1 for none), its attributes (1 byte), the offset of its data
// from the start of the resource data (24 bits), and 4 bytes kept free.
// All numbers are big-endian.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "media/file_bytes.h"

namespace dovu::host {

struct FoundResource {
    std::int16_t id = 0;
    std::uint64_t offset = 0;  // of its bytes in the fork
    std::uint32_t length = 0;
};

struct ResourceLookup {
    std::optional<FoundResource> resource;
    std::string error;  // set when there is none: the fork's damage, or that it holds none of the type
};

// The first resource of `type` (first character in the lowest byte), in
// the order of its type's reference list; its bytes lie whole in `fork`.
ResourceLookup FindFirstResource(ByteSpan fork, std::uint32_t type);

}  // namespace dovu::host
