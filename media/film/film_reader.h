// SPDX-License-Identifier: BSD-2-Clause
// Reads a Sega FILM file (.cpk, .film): its header, the description of its
// video and sound (FDSC) and its sample table (STAB).
//
// The layout, all numbers big-endian:
//   'FILM', the header's length (the media data begins there), a version of
//   4 characters ("1.09"), 4 bytes not read; then chunks of a type and a
//   length that counts the chunk's 8-byte head:
//   FDSC: the video's four-character code, height, width (32 bits each,
//     height first), the depth (1 byte); the sound's channels, bits and
//     compression (0 PCM, 2 ADX), a byte each, and its rate (16 bits);
//   STAB: the time base (units a second), the number of entries, then 16
//     bytes an entry: the offset of the sample counted from the end of the
//     header, its size, and two words: 0xFFFFFFFF then a word not read for a
//     sound chunk; for a video frame its time (bit 31 set when the frame is
//     not a key frame) and its duration, in the time base's units.
//
// The reader takes the file as one span of bytes and never reads outside
// it.  A file that breaks off gives the samples that lie whole before the
// first one that does not, and `damage` names the fault; a file that is no
// FILM file, or whose header cannot be read, gives an error instead.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "media/file_bytes.h"

namespace dovu::host {

// Sound compression codes of the FDSC chunk.
constexpr std::uint8_t kFilmSoundPcm = 0;
constexpr std::uint8_t kFilmSoundAdx = 2;

// The info word that marks a sound chunk, and the bit of a frame's time that
// marks a frame that is not a key frame.
constexpr std::uint32_t kFilmSoundChunk = 0xFFFFFFFFu;
constexpr std::uint32_t kFilmNotKeyFrame = 0x80000000u;

// The reader takes at most this many entries of a table.
constexpr std::uint32_t kMaxFilmEntries = std::uint32_t{1} << 22;

struct FilmDescription {
    std::uint32_t videoCode = 0;  // 'cvid', first character in the lowest byte
    std::uint32_t height = 0;
    std::uint32_t width = 0;
    std::uint8_t depth = 0;
    bool hasSound = false;  // the chunk holds the sound's fields and names channels
    std::uint8_t channels = 0;
    std::uint8_t bits = 0;
    std::uint8_t compression = 0;
    std::uint16_t rate = 0;
};

struct FilmEntry {
    std::uint64_t offset;  // in the file
    std::uint32_t size;    // all inside the file
    std::uint32_t info1;   // kFilmSoundChunk, or the frame's time with kFilmNotKeyFrame
    std::uint32_t info2;   // the frame's duration

    bool sound() const { return info1 == kFilmSoundChunk; }
};

struct FilmFile {
    std::string version;  // the header's 4 characters, as printable text
    std::uint32_t headerLength = 0;
    FilmDescription description;
    std::uint32_t timeBase = 0;
    std::uint32_t declaredEntries = 0;    // the table's count
    std::uint32_t declaredFrames = 0;     // video entries among those the table holds
    std::vector<FilmEntry> entries;       // in table order, each whole in the file
    std::vector<std::string> passedOver;  // header chunks of other types, for -v
    std::string damage;                   // empty for a whole file
};

struct FilmReadResult {
    std::optional<FilmFile> file;
    std::string error;  // set when there is no file
};

// True when the file begins with 'FILM'.
bool IsFilm(ByteSpan bytes);

FilmReadResult ReadFilm(ByteSpan bytes);

}  // namespace dovu::host
