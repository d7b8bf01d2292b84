// SPDX-License-Identifier: BSD-2-Clause
// The AVI container's entry of the inputs table, and what it makes of the
// AVI reader's file: the model's video track, audio tracks and streams.
#pragma once

#include "media/avi/avi_reader.h"
#include "media/inputs.h"

namespace dovu::host {

extern const InputFormat kAviInput;

// How a module is opened for the stream: rows padded to 4 bytes (or, for a
// frame of exactly that size, unpadded), bottom row first unless the height
// is negative.
VideoStreamFormat AviStreamFormat(const AviVideoFormat &video);

// `bytes` is the file the reader read, for the audio formats' bytes.
Movie MovieFromLittleEndian(const AviFile &file, ByteSpan bytes);

}  // namespace dovu::host
