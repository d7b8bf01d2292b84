// SPDX-License-Identifier: BSD-2-Clause
// Cinepak frames: admission, the per-strip codebook stores, the strip and
// chunk walk.
#pragma once

#include "cvid/cinepak_instance.h"
#include "dovu/codec.h"

namespace dovu {

// Decodes one frame into record.destination.  The caller has checked that
// the instance has its tables, that source and destination are present and
// that the destination holds width * height * 3 bytes.  A frame that is not
// admitted, or whose stores cannot be obtained, changes no pixel and no
// codebook; a frame whose next piece does not lie whole inside its declared
// length stops there, keeping what it painted.
void CinepakDecodeFrame(CinepakInstance &instance, const DecompressRecord &record);

}  // namespace dovu
