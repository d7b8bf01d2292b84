// SPDX-License-Identifier: BSD-2-Clause
// Which libavcodec decoder takes an audio track, and with what: the
// container's code goes through libavformat's own tables (WAVE format tags:
// avformat_get_riff_audio_tags(); QuickTime codes:
// avformat_get_mov_audio_tags()), Sega FILM's ADX, which neither names,
// straight to the ADX decoder, uncompressed samples to the PCM decoder of
// their layout; the channels, rate, block align, bits and extra bytes are
// the container's.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "media/movie.h"

namespace dovu::host {

// What --info says of a track's decoding.
struct AudioDecoding {
    std::string decoder;  // libavcodec's decoder, "adpcm_ima_qt"; empty when there is none
    std::string pcm;      // what --wav writes of it, "pcm_s16le"
    std::string refusal;  // why the track is not decoded, one line; empty when it is
};

// Opens the decoder on the track's parameters (no packet is decoded).
AudioDecoding DescribeAudioDecoding(const AudioTrack &track);

// The WAVE format tag of the track's coding, as libavformat's tables give
// it for the decoder they name (a QuickTime 'sowt' track is PCM, tag 1);
// none when the coding has no tag.
std::optional<std::uint16_t> WaveFormatTagOf(const AudioTrack &track);

}  // namespace dovu::host
