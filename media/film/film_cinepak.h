// SPDX-License-Identifier: BSD-2-Clause
// FILM's Cinepak frames, brought into the form the Cinepak module takes.
//
// A plain Cinepak frame is a 10-byte header (flags, a 24-bit length that
// counts the whole frame, width, height, the strip count) and then its
// strips, each a 12-byte header (identifier 0x10 or 0x11, a 24-bit size)
// and its chunks.  FILM files put bytes of their own between the header and
// the first strip: ffmpeg's FILM writer 2 zero bytes, with a length field 8
// below the frame's size in the table; the format's notes describe files
// with 6.  The module takes a frame only when its length field matches the
// bytes it is handed and stops at that length, so such a frame is handed
// over without the extra bytes and with its own length in the field.
#pragma once

#include <cstdint>

#include "media/file_bytes.h"
#include "media/movie.h"

namespace dovu::host {

// What was done to a frame.
struct FilmCinepakFix {
    std::uint32_t extraBytes = 0;  // removed after the frame header
    bool lengthSet = false;        // the length field rewritten
};

// Finds where the strips of the frame `sample` (inside `file`) begin and
// sets the sample's head so that the module is handed a plain frame.  A
// frame too short for a header, or whose strips are found nowhere, is left
// as it lies.
FilmCinepakFix MakePlainCinepakFrame(ByteSpan file, TrackSample &sample);

}  // namespace dovu::host
