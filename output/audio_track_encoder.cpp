// SPDX-License-Identifier: BSD-2-Clause
#include "output/audio_track_encoder.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "media/play_messages.h"

namespace dovu::host {

namespace {

// The decoder's PCM is little-endian, which is the machine's own here.
static_assert(std::endian::native == std::endian::little, "the sound's samples are taken as they lie in memory");

// Samples a packet of PCM: the encoders of PCM take any count.
constexpr int kPcmFrameSize = 4096;

// The rates AAC codes (its sampling frequency index).
constexpr int kAacRates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050, 16000, 12000, 11025, 8000, 7350};

// Keeps the first of two equally near rates, and the table runs downwards, so a tie takes the
// higher one: 56000 lies 8000 from both 64000 and 48000 and gives 64000. A rate in the table gives
// itself.
int NearestAacRate(int rate) {
    int best = kAacRates[0];
    for (int candidate : kAacRates) {
        if (std::abs(candidate - rate) < std::abs(best - rate)) best = candidate;
    }
    return best;
}

// The decoder's samples as libav names them (24-bit ones as 32-bit words).
AVSampleFormat NativeFormat(const PcmFormat &pcm) {
    // These are all interleaved formats, so a block of the decoder's samples is one plane however
    // many channels it has; Take relies on that.
    if (pcm.isFloat) return pcm.bits == 64 ? AV_SAMPLE_FMT_DBL : AV_SAMPLE_FMT_FLT;
    switch (pcm.bits) {
        case 8: return AV_SAMPLE_FMT_U8;
        case 16: return AV_SAMPLE_FMT_S16;
        default: return AV_SAMPLE_FMT_S32;
    }
}

// Unlike NativeFormat this keeps 24 and 32 bits apart: both reach the encoder in 32-bit words, and
// the codec decides how many bytes of each are stored.
AVCodecID PcmCodec(const PcmFormat &pcm) {
    if (pcm.isFloat) return pcm.bits == 64 ? AV_CODEC_ID_PCM_F64LE : AV_CODEC_ID_PCM_F32LE;
    switch (pcm.bits) {
        case 8: return AV_CODEC_ID_PCM_U8;
        case 16: return AV_CODEC_ID_PCM_S16LE;
        case 24: return AV_CODEC_ID_PCM_S24LE;
        default: return AV_CODEC_ID_PCM_S32LE;
    }
}

// The mask counts only when it names as many speakers as there are channels: mask 3 with 2
// channels is stereo, but with 6 channels it is passed over for libav's default layout of 6. The
// caller uninitialises the result.
AVChannelLayout Layout(const PcmFormat &pcm) {
    AVChannelLayout layout{};
    if (pcm.channelMask != 0 && std::popcount(pcm.channelMask) == pcm.channels &&
        av_channel_layout_from_mask(&layout, pcm.channelMask) == 0) {
        return layout;
    }
    av_channel_layout_default(&layout, pcm.channels);
    return layout;
}

}  // namespace

// Each of these calls accepts null, so an object whose Open stopped halfway is released the same
// way. The muxer and the stream are only pointed to and are not released here.
AudioTrackEncoder::~AudioTrackEncoder() {
    av_packet_free(&packet_);
    av_frame_free(&frame_);
    av_audio_fifo_free(fifo_);
    swr_free(&converter_);
    avcodec_free_context(&encoder_);
}

// Returns false in every case, so that a caller can report and leave in one statement. A code of 0
// means libav gave no error of its own, and the text then ends after `what`.
bool AudioTrackEncoder::Failed(const std::string &what, int code, std::string &error) const {
    error =
        "audio stream " + std::to_string(trackNumber_) + ": " + what + (code != 0 ? ": " + LibavErrorText(code) : "");
    return false;
}

bool AudioTrackEncoder::Open(LibavMuxer &muxer, ByteSpan file, const AudioTrack &track, AudioCoding coding, bool hash,
                             std::string &error, std::string &note) {
    muxer_ = &muxer;
    trackNumber_ = track.number;
    decoder_ = AudioDecoder::Open(file, track, {}, error);
    if (!decoder_) return false;
    const PcmFormat &pcm = decoder_->format();
    native_ = NativeFormat(pcm);
    pad24_ = !pcm.isFloat && pcm.bits == 24;
    // Must come before the codec is chosen, since the switch, the bit rate and the hashing below
    // all go by the changed coding.
    if (coding == AudioCoding::Flac && !pcm.isFloat && pcm.bits == 32) {
        coding = AudioCoding::Pcm;
        note = "audio stream " + std::to_string(track.number) +
               " has 32-bit samples, of which libavcodec's FLAC keeps 24: it goes in as PCM";
    }

    AVSampleFormat format = native_;
    int rate = static_cast<int>(pcm.sampleRate);
    const AVCodec *codec = nullptr;
    switch (coding) {
        case AudioCoding::Flac:
            codec = avcodec_find_encoder(AV_CODEC_ID_FLAC);
            // Set for FLAC alone: PCM stores 8-bit samples as they are, and for AAC the converter
            // takes them directly.
            widen8_ = native_ == AV_SAMPLE_FMT_U8;
            // Float sound gets 16 bits here too, which differs from its native format and so
            // brings in the converter below.
            format = pad24_ ? AV_SAMPLE_FMT_S32 : AV_SAMPLE_FMT_S16;
            break;
        case AudioCoding::Pcm: codec = avcodec_find_encoder(PcmCodec(pcm)); break;
        case AudioCoding::Aac:
            codec = avcodec_find_encoder_by_name("aac");
            format = AV_SAMPLE_FMT_FLTP;
            rate = NearestAacRate(rate);
            if (rate != static_cast<int>(pcm.sampleRate)) {
                note = "audio stream " + std::to_string(track.number) + " at " + std::to_string(pcm.sampleRate) +
                       " Hz, which AAC does not code, is resampled to " + std::to_string(rate) + " Hz";
            }
            break;
    }
    if (codec == nullptr) return Failed("libavcodec has no encoder for it", 0, error);
    encoder_ = avcodec_alloc_context3(codec);
    frame_ = av_frame_alloc();
    packet_ = av_packet_alloc();
    if (encoder_ == nullptr || frame_ == nullptr || packet_ == nullptr) return Failed("out of memory", 0, error);
    // The one layout serves both the encoder and the two ends of the converter, so channels are
    // neither mixed nor reordered.
    AVChannelLayout layout = Layout(pcm);
    encoder_->sample_fmt = format;
    encoder_->sample_rate = rate;
    av_channel_layout_copy(&encoder_->ch_layout, &layout);
    // One tick is one sample frame at the encoder's rate, which lets Encode use its running count
    // as the timestamp.
    encoder_->time_base = {1, rate};
    // The words are 32 bits wide but only their upper 24 carry sound; the encoder learns that from
    // here.
    if (pad24_) encoder_->bits_per_raw_sample = 24;
    // The integer division rounds an odd channel up to a pair: 1 or 2 channels give 128000, 6 give
    // (6 + 1) / 2 = 3 pairs, 384000.
    if (coding == AudioCoding::Aac) encoder_->bit_rate = 128000 * ((pcm.channels + 1) / 2);
    // Such containers keep the codec's setup data in their header, so the encoder must be told
    // before it is opened to put it there and not in the packets.
    if (muxer.context()->oformat->flags & AVFMT_GLOBALHEADER) encoder_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int result = avcodec_open2(encoder_, codec, nullptr);
    if (result < 0) return Failed(std::string("the ") + codec->name + " encoder refused it", result, error);
    // The encoder settles its frame size while opening, so it can be read only now; it is 0 for
    // those that take any count.
    frameSize_ = encoder_->frame_size > 0 ? encoder_->frame_size : kPcmFrameSize;

    // What the samples go through on their way: widened or padded by hand
    // (whole numbers, exact), converted by libswresample otherwise.
    const AVSampleFormat taken = widen8_ ? AV_SAMPLE_FMT_S16 : native_;
    // When nothing differs the converter stays null, which Take and Finish test. 16-bit sound for
    // FLAC passes straight through; AAC takes planar floats, which no decoder format here is, so
    // it is converted even at an unchanged rate.
    if (taken != format || rate != static_cast<int>(pcm.sampleRate)) {
        result = swr_alloc_set_opts2(&converter_, &layout, format, rate, &layout, taken,
                                     static_cast<int>(pcm.sampleRate), 0, nullptr);
        if (result >= 0) result = swr_init(converter_);
        if (result < 0) {
            av_channel_layout_uninit(&layout);
            return Failed("libswresample cannot convert its samples", result, error);
        }
    }
    av_channel_layout_uninit(&layout);
    // Counted in the encoder's format, after any conversion. The size is only a start, as the
    // queue grows when written to.
    fifo_ = av_audio_fifo_alloc(format, pcm.channels, frameSize_ * 2);
    if (fifo_ == nullptr) return Failed("out of memory", 0, error);
    // Comes after every other step that can fail, so a track refused earlier leaves no empty
    // stream in the muxer.
    stream_ = muxer.AddStream(encoder_, error);
    if (stream_ == nullptr) return false;
    hash_ = hash && coding != AudioCoding::Aac;
    if (hash_) md5_ = std::make_unique<Md5Stream>();
    return true;
}

// Decodes whole blocks until they reach the time asked for, then encodes the full frames among
// them; a remainder waits in the queue for the next call. Once the decoder has ended it is not
// asked again.
bool AudioTrackEncoder::EncodeUntil(double seconds, std::string &error) {
    AudioDecoder::Block block;
    while (!ended_ && decodedSeconds_ < seconds) {
        if (!decoder_->Next(block)) {
            ended_ = true;
            break;
        }
        if (!Take(block, error)) return false;
        // Measured at the decoder's rate, not the encoder's, so resampling does not shift it: a
        // block from frame 44100 with 22050 frames at 44100 Hz ends at 1.5 seconds.
        decodedSeconds_ = static_cast<double>(block.firstFrame + block.frames) / decoder_->format().sampleRate;
    }
    return Encode(false, error);
}

// A block of the decoder's samples into the queue of the encoder's, through
// the widening, the padding or the converter.
bool AudioTrackEncoder::Take(const AudioDecoder::Block &block, std::string &error) {
    if (block.frames == 0) return true;
    const PcmFormat &pcm = decoder_->format();
    const std::size_t samples = static_cast<std::size_t>(block.frames) * pcm.channels;
    std::vector<std::uint8_t> words;
    const std::uint8_t *data = block.bytes;
    // Unsigned 8-bit silence is 128, so that is taken off before scaling: 128 becomes 0, 0 becomes
    // -32768 and 255 becomes 32512, all within 16 bits.
    if (widen8_) {
        words.resize(samples * 2);
        for (std::size_t i = 0; i < samples; ++i) {
            const std::int16_t wide = static_cast<std::int16_t>((block.bytes[i] - 128) * 256);
            std::memcpy(words.data() + 2 * i, &wide, 2);
        }
        data = words.data();
    } else if (pad24_) {
        words.resize(samples * 4);
        for (std::size_t i = 0; i < samples; ++i) {
            const std::uint8_t *in = block.bytes + 3 * i;
            // The zero goes first because the low byte lies first in memory. The sign stays in the
            // top byte, so the value is multiplied by 256: -1 (FF FF FF) becomes FFFFFF00, -256.
            const std::uint8_t word[4] = {0, in[0], in[1], in[2]};
            std::memcpy(words.data() + 4 * i, word, 4);
        }
        data = words.data();
    }
    const int frames = static_cast<int>(block.frames);
    if (converter_ == nullptr) {
        // Hashed as the encoder will get it, widening and padding included, so a 24-bit sample
        // counts with its zero byte.
        if (md5_) md5_->Update(data, samples * static_cast<std::size_t>(av_get_bytes_per_sample(encoder_->sample_fmt)));
        void *planes[1] = {const_cast<std::uint8_t *>(data)};
        if (av_audio_fifo_write(fifo_, planes, frames) < frames) return Failed("out of memory", 0, error);
        return true;
    }
    // An upper bound that includes what the converter still holds from earlier blocks. It may give
    // fewer, or none while a resampler fills up.
    const int room = swr_get_out_samples(converter_, frames);
    std::uint8_t **converted = nullptr;
    // At least one sample is asked for, since libav refuses to allocate room for none.
    int result = av_samples_alloc_array_and_samples(&converted, nullptr, pcm.channels, std::max(room, 1),
                                                    encoder_->sample_fmt, 0);
    if (result < 0) return Failed("out of memory", result, error);
    const std::uint8_t *in[1] = {data};
    const int out = swr_convert(converter_, converted, room, in, frames);
    if (out > 0 && md5_ && !av_sample_fmt_is_planar(encoder_->sample_fmt)) {
        md5_->Update(converted[0], static_cast<std::size_t>(out) * pcm.channels *
                                       static_cast<std::size_t>(av_get_bytes_per_sample(encoder_->sample_fmt)));
    }
    // A failed conversion passes as queued here, so that both buffers are freed first and the
    // failure is then reported with the converter's own code.
    const bool queued = out < 0 || av_audio_fifo_write(fifo_, reinterpret_cast<void **>(converted), out) >= out;
    av_freep(&converted[0]);
    av_freep(&converted);
    if (out < 0) return Failed("libswresample failed", out, error);
    return queued || Failed("out of memory", 0, error);
}

// Whole frames of the encoder from the queue; `last`: the rest too.
bool AudioTrackEncoder::Encode(bool last, std::string &error) {
    // With frames of 1024 and 2500 samples queued, two go out and 452 stay; with `last` they
    // follow as a short frame. An encoder of fixed frame size accepts a short one only at the end,
    // so `last` belongs to Finish alone.
    while (av_audio_fifo_size(fifo_) >= frameSize_ || (last && av_audio_fifo_size(fifo_) > 0)) {
        const int count = std::min(av_audio_fifo_size(fifo_), frameSize_);
        // The encoder may still hold a reference to the previous buffer, so each round lets go of
        // it and gets a new one. This also clears the fields, which are therefore set again.
        av_frame_unref(frame_);
        frame_->nb_samples = count;
        frame_->format = encoder_->sample_fmt;
        frame_->sample_rate = encoder_->sample_rate;
        av_channel_layout_copy(&frame_->ch_layout, &encoder_->ch_layout);
        int result = av_frame_get_buffer(frame_, 0);
        if (result < 0) return Failed("out of memory", result, error);
        if (av_audio_fifo_read(fifo_, reinterpret_cast<void **>(frame_->data), count) < count) {
            return Failed("out of memory", 0, error);
        }
        frame_->pts = sent_;
        sent_ += count;
        if (!Send(frame_, error)) return false;
    }
    return true;
}

// One frame may yield no packet or several, so the encoder is drained after each; it is then ready
// for the next. A null frame starts its flushing.
bool AudioTrackEncoder::Send(const AVFrame *frame, std::string &error) {
    int result = avcodec_send_frame(encoder_, frame);
    if (result < 0) return Failed("the encoder refused its samples", result, error);
    while ((result = avcodec_receive_packet(encoder_, packet_)) >= 0) {
        if (!muxer_->Write(packet_, stream_->index, encoder_->time_base, error)) return false;
    }
    // EAGAIN means it wants more samples and EOF that the flush is complete; both are the normal
    // ways out of the loop.
    if (result != AVERROR(EAGAIN) && result != AVERROR_EOF) return Failed("the encoder failed", result, error);
    return true;
}

// The order matters: the decoder's rest, then the converter's, then the short last frame, and only
// then the null frame, after which the encoder takes no more samples. Meant to be called once.
bool AudioTrackEncoder::Finish(std::string &error) {
    if (!EncodeUntil(std::numeric_limits<double>::infinity(), error)) return false;
    if (converter_ != nullptr) {
        // What the converter holds back (a resampler's last samples).
        const int room = swr_get_out_samples(converter_, 0);
        if (room > 0) {
            std::uint8_t **converted = nullptr;
            const int result = av_samples_alloc_array_and_samples(&converted, nullptr, encoder_->ch_layout.nb_channels,
                                                                  room, encoder_->sample_fmt, 0);
            if (result < 0) return Failed("out of memory", result, error);
            // Null input tells libswresample that no more sound comes, so it gives up the samples
            // its filter was holding.
            const int out = swr_convert(converter_, converted, room, nullptr, 0);
            if (out > 0 && md5_ && !av_sample_fmt_is_planar(encoder_->sample_fmt)) {
                md5_->Update(converted[0], static_cast<std::size_t>(out) * encoder_->ch_layout.nb_channels *
                                               static_cast<std::size_t>(av_get_bytes_per_sample(encoder_->sample_fmt)));
            }
            if (out > 0) av_audio_fifo_write(fifo_, reinterpret_cast<void **>(converted), out);
            av_freep(&converted[0]);
            av_freep(&converted);
        }
    }
    if (!Encode(true, error) || !Send(nullptr, error)) return false;
    // The digest is filled in only here, with the count of sample frames sent; until then, and for
    // a track that is not hashed, it keeps its default value.
    if (md5_) digest_ = {md5_->Digest(), static_cast<std::uint64_t>(sent_)};
    return true;
}

// A track that cannot be opened does not stop the others. Each one goes into `notes`, but only the
// first into `notice`, and only if that is still empty.
void FileSounds::Open(LibavMuxer &muxer, ByteSpan file, const Movie &movie, AudioCoding coding, bool hash,
                      const std::string &what, std::vector<std::string> &notes, std::string &notice) {
    for (const AudioTrack &track : movie.audio) {
        auto sound = std::make_unique<AudioTrackEncoder>();
        std::string error;
        std::string note;
        if (!sound->Open(muxer, file, track, coding, hash, error, note)) {
            if (notice.empty()) notice = what + " leaves out " + error;
            notes.push_back("left out " + error);
            continue;
        }
        if (!note.empty()) notes.push_back(note);
        tracks_.push_back(std::move(sound));
    }
}

// Each track is brought to the same time in turn; the first failure stops the rest.
bool FileSounds::Until(double seconds, std::string &error) {
    for (const std::unique_ptr<AudioTrackEncoder> &track : tracks_) {
        if (!track->EncodeUntil(seconds, error)) return false;
    }
    return true;
}

bool FileSounds::Finish(std::string &damage, std::string &error) {
    for (const std::unique_ptr<AudioTrackEncoder> &track : tracks_) {
        if (!track->Finish(error)) return false;
        // Asked after the track is finished, when its decoder has gone through all of the sound.
        damage = JoinedDamage(damage, track->damage());
    }
    return true;
}

// One entry for each track kept, in the order of the movie's tracks. Those left out have no entry,
// so a position here need not be the position in the movie.
std::vector<SoundDigest> FileSounds::digests() const {
    std::vector<SoundDigest> digests;
    for (const std::unique_ptr<AudioTrackEncoder> &track : tracks_) digests.push_back(track->digest());
    return digests;
}

}  // namespace dovu::host
