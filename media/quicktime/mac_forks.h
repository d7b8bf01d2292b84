// SPDX-License-Identifier: BSD-2-Clause
// The two forks of a Mac file, as files copied off an HFS disc carry them.
//
// A Mac file has a data fork and a resource fork.  Copied to a system that
// knows one stream a file, both travel in one file:
//   MacBinary II and III: a 128-byte header (the name's length at 1 and the
//     name at 2, type and creator at 65, 0 at 0, 74 and 82, the data fork's
//     length at 83 and the resource fork's at 87, a MacBinary III signature
//     'mBIN' at 102, the secondary header's length at 120, the writer's and
//     the reader's versions at 122 and 123: 129 for II, 130 for III, and at
//     124 the CRC-16 of bytes 0 to 123, CCITT polynomial 0x1021 from 0, as
//     XMODEM computes it), then the secondary header, the data fork and the
//     resource fork, each padded to a multiple of 128 bytes;
//   AppleSingle (00 05 16 00) and AppleDouble (00 05 16 07): the magic
//     number, a version (0x00010000 or 0x00020000), 16 bytes of filler, the
//     number of entries and 12 bytes an entry (its id, offset and length):
//     id 1 is the data fork, 2 the resource fork, 3 the real name.
//     AppleDouble keeps the resource fork alone, beside the data fork.
// All numbers are big-endian.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "media/file_bytes.h"

namespace dovu::host {

enum class MacWrapper { None, MacBinary, AppleSingle, AppleDouble };

// Where a fork lies in the file that carries it.
struct ForkPlace {
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
};

struct MacForks {
    MacWrapper wrapper = MacWrapper::None;
    std::string wrapperName;  // "MacBinary II", "MacBinary III", "AppleSingle", "AppleDouble"
    std::string name;         // the file's own name, when the wrapper keeps it
    std::optional<ForkPlace> data;
    std::optional<ForkPlace> resource;
};

struct MacForksResult {
    std::optional<MacForks> forks;
    std::string error;  // set when there are none
};

// The wrapper the file's first bytes name.  A MacBinary header is taken
// when its CRC is right; `strict` false also takes one whose CRC is wrong
// but whose other fields are MacBinary II's or III's (ReadMacForks then
// names the fault).
MacWrapper ProbeMacWrapper(ByteSpan bytes, bool strict);

// The forks of a file that ProbeMacWrapper names; each lies whole inside it.
MacForksResult ReadMacForks(ByteSpan bytes);

// The CRC of MacBinary II's header: CRC-16, polynomial 0x1021, from 0.
std::uint16_t MacBinaryCrc(const std::uint8_t *bytes, std::size_t size);

}  // namespace dovu::host
