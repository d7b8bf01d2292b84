// SPDX-License-Identifier: BSD-2-Clause
// FILM's ADX sound, in the form libavcodec's ADX decoder takes it.
//
// The sound chunks of a FILM file with ADX sound (FDSC compression 2) are
// an ADX stream cut into pieces.  The first chunk begins with ADX's header:
// 0x80 0x00 and a 16-bit offset, the header running to 4 bytes past it,
// where the first frame begins (the copyright "(c)CRI" ends it); it names
// the channels and the rate.  Then come the frames, 18 bytes a channel, the
// channels' frames one after the other, each a 16-bit scale and 32 samples
// of 4 bits.  The stream ends with a mark (0x80 0x01 and the length of the
// bytes after it; ffmpeg's writer puts it in a chunk of its own) that holds
// no sound.
//
// The decoder learns the stream's form from the header alone and refuses
// every packet before it has one.  So the header is handed to it as its
// extra bytes and the first packet begins at the first frame: a decoder
// opened again to play from later in the sound knows the header too.
#pragma once

#include <cstdint>
#include <vector>

#include "media/file_bytes.h"
#include "media/movie.h"

namespace dovu::host {

constexpr std::uint32_t kAdxFrameBytes = 18;  // of one channel
constexpr std::uint32_t kAdxFrameSamples = 32;

// When the packet (inside `file`) begins with an ADX header that it holds
// whole, puts the header in `header` and moves the packet's start past it;
// else leaves both as they are and returns false.
bool TakeAdxHeader(ByteSpan file, AudioPacket &packet, std::vector<std::uint8_t> &header);

}  // namespace dovu::host
