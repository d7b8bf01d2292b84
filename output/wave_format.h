// SPDX-License-Identifier: BSD-2-Clause
// The WAVEFORMATEX that describes PCM, as a WAV file's format chunk and an
// AVI stream's strf hold it: format tag 1 (PCM) or 3 (float), with
// WAVE_FORMAT_EXTENSIBLE where ffmpeg writes it, for more than 2 channels,
// more than 16 bits or a rate above 48000 Hz.
#pragma once

#include <cstdint>
#include <vector>

#include "media/sound/pcm_format.h"

namespace dovu::host {

std::vector<std::uint8_t> WaveFormatOf(const PcmFormat &pcm);

}  // namespace dovu::host
