// SPDX-License-Identifier: BSD-2-Clause
// The libavcodec side of choosing and opening a track's decoder, shared by
// the audio decoder and the facts --info gives (sound_codec.h).
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <memory>
#include <string>

#include "media/movie.h"

namespace dovu::host::sound {

struct CodecContextFree {
    void operator()(AVCodecContext *context) const { avcodec_free_context(&context); }
};
using CodecContext = std::unique_ptr<AVCodecContext, CodecContextFree>;

struct CodecParametersFree {
    void operator()(AVCodecParameters *parameters) const { avcodec_parameters_free(&parameters); }
};
using CodecParameters = std::unique_ptr<AVCodecParameters, CodecParametersFree>;

// Keeps libav's own messages off the terminal: dovuplay says what matters in its own lines.
void QuietLibav();

// The decoder's codec for the track; AV_CODEC_ID_NONE when no table names it.
AVCodecID CodecIdOf(const AudioTrack &track);

// The track's parameters as libavcodec takes them.
CodecParameters ParametersOf(const AudioTrack &track, AVCodecID id);

// A decoder opened on the parameters; none, with `error` set, when there
// is no decoder or it refuses them.
CodecContext OpenDecoder(const AudioTrack &track, const AVCodecParameters &parameters, std::string &error);

// Whether the codec's frames are found by libavcodec's parser first:
// MPEG audio, AC-3 and DTS, whose frames a container's packets need not
// hold whole.
bool NeedsParser(AVCodecID id);

// libav's reason for an error code.
std::string ErrorText(int error);

}  // namespace dovu::host::sound
