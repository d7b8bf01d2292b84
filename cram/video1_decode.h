// SPDX-License-Identifier: BSD-2-Clause
// The two Video 1 decoders: one frame from the record's source into the
// picture at its destination, at the instance's width and height.  Pixels
// that the frame skips, or does not reach, keep what the destination held.
#pragma once

#include "dovu/codec.h"
#include "frame/codec_instance.h"

namespace dovu {

// Colours are 15-bit RGB words.
void Video1Decode16(const PalettedInstance &instance, const DecompressRecord &record);

// Colours are indices into the instance's palette, which must not be null.
void Video1Decode8(const PalettedInstance &instance, const DecompressRecord &record);

// The depth that the instance's bit count gives.  An instance opened for
// compression alone has bit count 0 and decodes 16-bit frames.
inline void Video1DecodeFrame(const PalettedInstance &instance, const DecompressRecord &record) {
    if (instance.bitCount == 8) {
        Video1Decode8(instance, record);
    } else {
        Video1Decode16(instance, record);
    }
}

}  // namespace dovu
