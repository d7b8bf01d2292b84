// SPDX-License-Identifier: BSD-2-Clause
// One audio track of a file that --to encodes: the track decoded by the
// one audio decoder behind the media model (media/sound/audio_decoder.h),
// brought to what the encoder takes, encoded by libavcodec and written to
// its stream of a LibavMuxer as the pictures go, so that the streams stay
// near each other in the file.
//
//   FLAC (the master's): 16-bit samples as --wav gives them, 8-bit ones
//     widened to 16 bits, 24-bit ones as 24 bits, float sound as 16-bit
//     (libswresample's conversion, no dither); 32-bit integers, which
//     libavcodec's FLAC encoder keeps only 24 bits of, go in as PCM.
//   PCM (--audio pcm): the decoder's samples as they are.
//   AAC (the shared file's): ffmpeg's own encoder at 128 kb/s a channel
//     pair, at the sound's rate, or the nearest AAC has.
//
// What goes into a lossless encoder is hashed, for the master's check.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/audio_fifo.h>
#include <libswresample/swresample.h>
}

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "media/file_bytes.h"
#include "media/movie.h"
#include "media/sound/audio_decoder.h"
#include "output/libav_muxer.h"
#include "output/master_verification.h"

namespace dovu::host {

enum class AudioCoding { Flac, Pcm, Aac };

class AudioTrackEncoder {
public:
    AudioTrackEncoder() = default;
    ~AudioTrackEncoder();
    AudioTrackEncoder(const AudioTrackEncoder &) = delete;
    AudioTrackEncoder &operator=(const AudioTrackEncoder &) = delete;

    // Opens the track's decoder and an encoder of `coding`, and adds its
    // stream to `muxer` (whose header is not written yet).  False, with
    // `error`, when the track cannot be had; `note` says what was chosen
    // other than asked (PCM for 32-bit samples, another rate for AAC).
    bool Open(LibavMuxer &muxer, ByteSpan file, const AudioTrack &track, AudioCoding coding, bool hash,
              std::string &error, std::string &note);

    // Encodes and writes the sound up to `seconds` from its start.
    bool EncodeUntil(double seconds, std::string &error);
    // The rest of the sound, and the encoder emptied.
    bool Finish(std::string &error);

    // What went into the encoder, for a lossless one asked to hash.
    const SoundDigest &digest() const { return digest_; }
    // What the decoder found damaged, one clause; empty when nothing.
    std::string damage() const { return decoder_ ? decoder_->DamageText() : ""; }
    std::uint32_t trackNumber() const { return trackNumber_; }

private:
    bool Take(const AudioDecoder::Block &block, std::string &error);
    bool Encode(bool last, std::string &error);
    bool Send(const AVFrame *frame, std::string &error);
    bool Failed(const std::string &what, int code, std::string &error) const;

    std::unique_ptr<AudioDecoder> decoder_;
    LibavMuxer *muxer_ = nullptr;
    AVCodecContext *encoder_ = nullptr;
    AVStream *stream_ = nullptr;
    SwrContext *converter_ = nullptr;  // for what is not taken as it is
    AVAudioFifo *fifo_ = nullptr;      // samples waiting for a whole frame of the encoder
    AVFrame *frame_ = nullptr;
    AVPacket *packet_ = nullptr;
    AVSampleFormat native_ = AV_SAMPLE_FMT_NONE;  // the decoder's samples as libav names them
    int frameSize_ = 0;
    bool widen8_ = false;        // 8-bit samples widened to 16 bits
    bool pad24_ = false;         // 24-bit samples taken into 32-bit words, low byte 0
    std::int64_t sent_ = 0;      // sample frames given to the encoder
    double decodedSeconds_ = 0;  // how far the decoded sound reaches
    bool ended_ = false;
    std::uint32_t trackNumber_ = 0;
    bool hash_ = false;
    std::unique_ptr<Md5Stream> md5_;
    SoundDigest digest_;
};

// Every audio track of a movie that a decoder takes, each an encoder; a
// track that none takes is left out, which `notice` says.
class FileSounds {
public:
    // `what` names the file in the notice ("the master").
    void Open(LibavMuxer &muxer, ByteSpan file, const Movie &movie, AudioCoding coding, bool hash,
              const std::string &what, std::vector<std::string> &notes, std::string &notice);
    // The sound up to `seconds`, beside the pictures.
    bool Until(double seconds, std::string &error);
    // The rest; `damage` takes what the decoders found damaged.
    bool Finish(std::string &damage, std::string &error);
    std::vector<SoundDigest> digests() const;

private:
    std::vector<std::unique_ptr<AudioTrackEncoder>> tracks_;
};

}  // namespace dovu::host
