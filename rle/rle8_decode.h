// SPDX-License-Identifier: BSD-2-Clause
// RLE8 frames to the 24-bit output picture.
#pragma once

#include "dovu/codec.h"
#include "frame/codec_instance.h"

namespace dovu {

// Decodes the `sourceLength` bytes at `source` into `destination`: encoded
// runs, absolute runs, end of line, end of bitmap and deltas, the first coded
// line being the bottom row of the picture.  Pixels that no op writes keep
// what the destination held.  An op whose bytes do not all lie inside
// `sourceLength` is not carried out and ends the frame; pixels of a run that
// would fall above the top row are dropped and end the frame after that op.
// Nothing is written for width 0, height 0 or an empty source.
void Rle8DecodeFrame(const PalettedInstance &instance, const DecompressRecord &record);

}  // namespace dovu
