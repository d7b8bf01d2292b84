// SPDX-License-Identifier: BSD-2-Clause
// Uncompressed 8-bit palettised frames to the 24-bit output picture.
#pragma once

#include "dovu/codec.h"
#include "frame/codec_instance.h"

namespace dovu {

// Source: `height` rows of exactly `width` index bytes, bottom row first.
// Every pixel whose index byte lies inside sourceLength is written through
// the palette; pixels past it keep what the destination held.
void RgbExpandFrame(const PalettedInstance &instance, const DecompressRecord &record);

}  // namespace dovu
