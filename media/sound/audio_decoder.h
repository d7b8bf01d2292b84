// SPDX-License-Identifier: BSD-2-Clause
// One audio decoder behind the media model: the PCM of an audio track of
// any container, in play order, packet by packet, read from the file as it
// is played.  libavcodec decodes; the decoder is found through libavformat's
// tables of WAVE format tags and QuickTime codes, or by FILM's number for
// ADX (sound_codec.h).
//
// Uncompressed sources keep their samples, brought to WAV's forms (8-bit
// offset binary, signed little-endian integers of 16, 24 or 32 bits, little
// endian floats); every other format is given as signed 16-bit samples,
// converted as libswresample converts by default (no dither), or, when the
// decoder gives floats and they are asked for, as 32-bit floats.
//
// The packets go to the decoder as the container cuts them, ADPCM blocks
// and all; MPEG audio (and AC-3, DTS) goes through libavcodec's parser
// first, since a container's packet need not hold whole frames.  The
// encoder's priming that the container names is skipped.
//
// A packet the decoder refuses becomes silence of its duration; a packet of
// a block format that holds part of its last block, other than the track's
// last, is padded with silence to whole blocks.  Both are counted as damage;
// neither ends the decoding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "media/file_bytes.h"
#include "media/movie.h"
#include "media/sound/pcm_format.h"

namespace dovu::host {

class AudioDecoder {
public:
    struct Options {
        bool floatSamples = false;  // a decoder's float samples kept as 32-bit floats
    };

    // A decoder for `track`, whose packets lie in `file`; none, with `error`
    // set (one line), when no decoder takes the track.  Both must outlive it.
    static std::unique_ptr<AudioDecoder> Open(ByteSpan file, const AudioTrack &track, Options options,
                                              std::string &error);
    ~AudioDecoder();
    AudioDecoder(const AudioDecoder &) = delete;
    AudioDecoder &operator=(const AudioDecoder &) = delete;

    const PcmFormat &format() const;
    const std::string &decoderName() const;  // libavcodec's: "adpcm_ima_wav"

    struct Block {
        std::size_t packet = 0;        // the packet it came from; the count of packets for the decoder's last frames
        std::uint64_t firstFrame = 0;  // where it begins, in sample frames from the start of the sound
        std::uint64_t frames = 0;
        const std::uint8_t *bytes = nullptr;  // frames * frameBytes, valid until the next call
        std::size_t size = 0;
    };
    // The PCM of the next packet (none at all for some); false after the
    // last, which is the decoder's frames held back to the end.
    bool Next(Block &block);
    // Starts again from `seconds` into the sound: the next block is of the
    // packet that holds that time, from that time on.  The damage counts
    // start again too.
    void Restart(double seconds);

    struct Damage {
        std::uint32_t refused = 0;       // packets (or frames of MPEG audio) the decoder refused
        std::uint32_t cut = 0;           // packets holding part of their last block
        std::uint64_t silentFrames = 0;  // frames of silence put in their place
    };
    const Damage &damage() const;
    // "the decoder refused 2 of stream 1's 40 packets, 0.052 s of silence
    // in their place"; empty when there was no damage.
    std::string DamageText() const;

private:
    struct State;
    explicit AudioDecoder(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace dovu::host
