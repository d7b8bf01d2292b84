// SPDX-License-Identifier: BSD-2-Clause
#include "media/sound/audio_decoder.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "media/sound/libav_codec.h"

namespace dovu::host {

namespace {

using sound::CodecContext;
using sound::CodecParameters;

struct ParserClose {
    void operator()(AVCodecParserContext *parser) const { av_parser_close(parser); }
};
struct FrameFree {
    void operator()(AVFrame *frame) const { av_frame_free(&frame); }
};
struct PacketFree {
    void operator()(AVPacket *packet) const { av_packet_free(&packet); }
};
struct ResamplerFree {
    void operator()(SwrContext *resampler) const { swr_free(&resampler); }
};

// The decoder's first frame, looked for in at most this many packets, says
// what it gives.
constexpr std::size_t kProbePackets = 64;
// No packet is taken to last longer than this, nor its silence to take
// more bytes, whatever the container or the decoder says its duration is.
constexpr std::uint64_t kLongestPacketSeconds = 10;
constexpr std::uint64_t kLargestSilenceBytes = std::uint64_t{1} << 24;
// Rates the sound may have; a container's rate outside them is left to
// the decoder, a decoder's frame outside them is refused.
constexpr int kLowestRate = 1000;
constexpr int kHighestRate = 1000000;
// A frame at a rate other than the sound's is resampled to it when the
// two differ by at most this factor, and refused otherwise.
constexpr int kLargestRateChange = 8;

// The sample format libswresample gives for a form; 24-bit samples come as
// 32-bit ones and lose their low byte.
AVSampleFormat ConvertedFormat(const PcmFormat &format) {
    if (format.isFloat) return format.bits == 64 ? AV_SAMPLE_FMT_DBL : AV_SAMPLE_FMT_FLT;
    switch (format.bits) {
        case 8: return AV_SAMPLE_FMT_U8;
        case 16: return AV_SAMPLE_FMT_S16;
        default: return AV_SAMPLE_FMT_S32;
    }
}

bool IsFloatFormat(AVSampleFormat format) {
    const AVSampleFormat packed = av_get_packed_sample_fmt(format);
    return packed == AV_SAMPLE_FMT_FLT || packed == AV_SAMPLE_FMT_DBL;
}

// The frame's channel layout, or the usual one for its channel count when
// the decoder names no speakers.
AVChannelLayout LayoutOf(const AVFrame &frame) {
    AVChannelLayout layout{};
    if (frame.ch_layout.order == AV_CHANNEL_ORDER_NATIVE) {
        av_channel_layout_copy(&layout, &frame.ch_layout);
    } else {
        av_channel_layout_default(&layout, frame.ch_layout.nb_channels);
    }
    return layout;
}

std::string Seconds(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3g", seconds);
    return text;
}

}  // namespace

struct AudioDecoder::State {
    State(ByteSpan bytes, const AudioTrack &audio, Options chosen) : file(bytes), track(audio), options(chosen) {}

    bool Reopen(std::string &error);
    bool Probe(std::string &error);
    void FindBlockFrames();

    // Sends one unit of coded data (nullptr: the end) and gives each frame
    // it yields to `take`; false when the decoder refused some of it.
    template <class Take>
    bool Decode(const std::uint8_t *data, std::size_t size, Take &&take);
    // The units of a packet: the packet itself, or the frames the parser
    // finds in it (`data` nullptr: those it holds at the end).
    template <class Visit>
    void ForEachUnit(const std::uint8_t *data, std::size_t size, Visit &&visit);
    void DecodePacket(std::size_t index);
    void DecodeEnd();
    void DecodeUnit(const std::uint8_t *data, std::size_t size, std::uint64_t expected, bool cut);
    std::uint64_t ExpectedFrames(const AudioPacket &packet) const;
    std::uint64_t MediaFrames(std::uint64_t units) const;
    // False when the frame cannot be brought to the output's form.
    bool Append(const AVFrame &frame);
    bool Resample(const AVFrame *frame, const std::uint8_t *&bytes, std::uint64_t &frames);
    void Emit(const std::uint8_t *converted, std::uint64_t frames);
    void Silence(std::uint64_t frames);
    void StartAt(double seconds);

    ByteSpan file;
    const AudioTrack &track;
    Options options;
    AVCodecID id = AV_CODEC_ID_NONE;
    CodecParameters parameters;
    CodecContext codec;
    CodecContext parserCodec;  // the parser's own: it sets fields the decoder's must not see
    std::unique_ptr<AVCodecParserContext, ParserClose> parser;
    std::unique_ptr<AVPacket, PacketFree> packet{av_packet_alloc()};
    std::unique_ptr<AVFrame, FrameFree> frame{av_frame_alloc()};
    std::unique_ptr<SwrContext, ResamplerFree> resampler;
    AVSampleFormat resamplerFormat = AV_SAMPLE_FMT_NONE;  // the input it was set up for
    int resamplerRate = 0;
    AVChannelLayout resamplerLayout{};
    PcmFormat format;
    std::string decoderName;
    std::uint64_t blockFrames = 0;  // frames of one whole block of a block format; 0 for others
    std::uint64_t longestPacket = 0;
    std::size_t next = 0;  // the next packet to decode; the count of packets: the end
    bool finished = false;
    std::uint64_t skip = 0;      // frames still to drop (priming, or up to a restart's time)
    std::uint64_t produced = 0;  // frames given since the start of the sound
    std::uint64_t lastUnitFrames = 0;
    std::vector<std::uint8_t> input;      // a packet with the padding decoders read into
    std::vector<std::uint8_t> converted;  // one frame converted
    std::vector<std::uint8_t> out;        // the block being made
    Damage damage;
};

bool AudioDecoder::State::Reopen(std::string &error) {
    parser.reset();
    parserCodec.reset();
    resampler.reset();
    resamplerFormat = AV_SAMPLE_FMT_NONE;
    codec = sound::OpenDecoder(track, *parameters, error);
    if (!codec) return false;
    if (sound::NeedsParser(id)) {
        parser.reset(av_parser_init(id));
        parserCodec.reset(avcodec_alloc_context3(nullptr));
        if (parserCodec) avcodec_parameters_to_context(parserCodec.get(), parameters.get());
        if (!parserCodec) parser.reset();
    }
    return true;
}

// The form of the PCM comes from the decoder's first frame: its channels,
// its rate, and whether it gives floats.
bool AudioDecoder::State::Probe(std::string &error) {
    bool found = false;
    AVChannelLayout layout{};
    bool floats = false;
    auto look = [&](const AVFrame &first) {
        if (found || first.nb_samples <= 0 || first.sample_rate < kLowestRate || first.sample_rate > kHighestRate ||
            first.ch_layout.nb_channels <= 0) {
            return;
        }
        found = true;
        layout = LayoutOf(first);
        format.sampleRate = static_cast<std::uint32_t>(first.sample_rate);
        floats = IsFloatFormat(static_cast<AVSampleFormat>(first.format));
    };
    const std::size_t probed = std::min(track.packets.size(), kProbePackets);
    for (std::size_t i = 0; i < probed && !found; ++i) {
        const AudioPacket &coded = track.packets[i];
        if (!file.Has(coded.offset, coded.size)) break;
        input.assign(file.At(coded.offset), file.At(coded.offset) + coded.size);
        input.resize(coded.size + AV_INPUT_BUFFER_PADDING_SIZE, 0);
        ForEachUnit(input.data(), coded.size, [&](const std::uint8_t *unit, std::size_t size, std::uint64_t) {
            if (!found) Decode(unit, size, look);
        });
    }
    if (!found) {
        // Nothing decoded: the decoder's own idea of the sound, else the container's.
        av_channel_layout_default(&layout,
                                  codec->ch_layout.nb_channels > 0 ? codec->ch_layout.nb_channels : track.channels);
        format.sampleRate = static_cast<std::uint32_t>(codec->sample_rate);
        floats = IsFloatFormat(codec->sample_fmt);
    }
    if (layout.nb_channels <= 0 || layout.nb_channels > 0xFFFF || format.sampleRate < kLowestRate ||
        format.sampleRate > kHighestRate) {
        error = "the " + decoderName + " decoder gives no sound for " + track.codeText;
        return false;
    }
    format.channels = static_cast<std::uint16_t>(layout.nb_channels);
    format.channelMask = layout.order == AV_CHANNEL_ORDER_NATIVE ? static_cast<std::uint32_t>(layout.u.mask) : 0;
    av_channel_layout_uninit(&layout);
    if (track.pcm) {
        format.bits = track.pcm->bits;
        format.isFloat = track.pcm->isFloat;
    } else if (options.floatSamples && floats) {
        format.bits = 32;
        format.isFloat = true;
    } else {
        format.bits = 16;
        format.isFloat = false;
    }
    return true;
}

// A block format's packets hold whole blocks of block-align bytes, each of
// the same number of frames.
void AudioDecoder::State::FindBlockFrames() {
    if (parser || track.blockAlign == 0) return;
    const int frames = av_get_audio_frame_duration2(parameters.get(), track.blockAlign);
    blockFrames = frames > 0 ? static_cast<std::uint64_t>(frames) : 0;
}

template <class Take>
bool AudioDecoder::State::Decode(const std::uint8_t *data, std::size_t size, Take &&take) {
    int sent;
    if (data == nullptr) {
        sent = avcodec_send_packet(codec.get(), nullptr);
    } else {
        packet->data = const_cast<std::uint8_t *>(data);
        packet->size = static_cast<int>(size);
        sent = avcodec_send_packet(codec.get(), packet.get());
        packet->data = nullptr;
        packet->size = 0;
    }
    bool whole = sent >= 0 || sent == AVERROR_EOF;
    while (true) {
        const int received = avcodec_receive_frame(codec.get(), frame.get());
        if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) break;
        if (received < 0) {
            whole = false;
            break;
        }
        take(*frame);
        av_frame_unref(frame.get());
    }
    return whole;
}

template <class Visit>
void AudioDecoder::State::ForEachUnit(const std::uint8_t *data, std::size_t size, Visit &&visit) {
    if (!parser) {
        if (data != nullptr) visit(data, size, 0);
        return;
    }
    const bool end = data == nullptr;
    while (true) {
        std::uint8_t *unit = nullptr;
        int unitSize = 0;
        const int used = av_parser_parse2(parser.get(), parserCodec.get(), &unit, &unitSize, data,
                                          static_cast<int>(size), AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
        if (used < 0) return;
        if (!end) {
            data += used;
            size -= static_cast<std::size_t>(used);
        }
        if (unitSize > 0)
            visit(unit, static_cast<std::size_t>(unitSize), static_cast<std::uint64_t>(std::max(parser->duration, 0)));
        if (end ? unitSize == 0 : size == 0) return;
    }
}

// Frames of `units` of the container's time, at the sound's rate.
std::uint64_t AudioDecoder::State::MediaFrames(std::uint64_t units) const {
    const Rate &unitRate = track.timeUnits;
    if (!unitRate.known()) return 0;
    return static_cast<std::uint64_t>(static_cast<double>(units) * unitRate.denominator * format.sampleRate /
                                          unitRate.numerator +
                                      0.5);
}

// How long a packet lasts: whole blocks of a block format, what libavcodec
// reckons from its size, the container's duration, or as long as the last.
std::uint64_t AudioDecoder::State::ExpectedFrames(const AudioPacket &coded) const {
    std::uint64_t frames = lastUnitFrames;
    if (blockFrames != 0) {
        frames = (coded.size + std::uint64_t{track.blockAlign} - 1) / track.blockAlign * blockFrames;
    } else if (const int reckoned = av_get_audio_frame_duration2(parameters.get(), static_cast<int>(coded.size));
               reckoned > 0) {
        frames = static_cast<std::uint64_t>(reckoned);
    } else if (coded.duration != 0 && track.timeUnits.known()) {
        frames = MediaFrames(coded.duration);
    }
    return std::min(frames, longestPacket);
}

void AudioDecoder::State::DecodePacket(std::size_t index) {
    const AudioPacket &coded = track.packets[index];
    if (!file.Has(coded.offset, coded.size)) {
        DecodeUnit(nullptr, 0, ExpectedFrames(coded), false);
        return;
    }
    // A packet of no bytes holds no sound.  Handed over, the decoder would
    // refuse it and a parser take it for the end of the data.
    if (coded.size == 0) return;
    input.assign(file.At(coded.offset), file.At(coded.offset) + coded.size);
    input.resize(coded.size + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    if (parser) {
        ForEachUnit(input.data(), coded.size, [&](const std::uint8_t *unit, std::size_t size, std::uint64_t frames) {
            DecodeUnit(unit, size, std::min(frames != 0 ? frames : lastUnitFrames, longestPacket), false);
        });
        return;
    }
    // A part of a block is damage anywhere but at the end of the track.
    const bool cut = blockFrames != 0 && coded.size % track.blockAlign != 0 && index + 1 < track.packets.size();
    DecodeUnit(input.data(), coded.size, ExpectedFrames(coded), cut);
}

// The frames the parser and the decoder hold back to the end, and what the
// resampler holds.
void AudioDecoder::State::DecodeEnd() {
    ForEachUnit(nullptr, 0, [&](const std::uint8_t *unit, std::size_t size, std::uint64_t frames) {
        DecodeUnit(unit, size, std::min(frames != 0 ? frames : lastUnitFrames, longestPacket), false);
    });
    bool whole = true;
    Decode(nullptr, 0, [&](const AVFrame &decoded) { whole = Append(decoded) && whole; });
    if (!whole) ++damage.refused;
    const std::uint8_t *bytes = nullptr;
    std::uint64_t frames = 0;
    if (resampler && Resample(nullptr, bytes, frames)) Emit(bytes, frames);
}

// One unit decoded; what the decoder refuses, and the missing part of a cut
// packet, become silence of the unit's expected length.
void AudioDecoder::State::DecodeUnit(const std::uint8_t *data, std::size_t size, std::uint64_t expected, bool cut) {
    std::uint64_t frames = 0;
    bool converted = true;
    const bool decoded = data != nullptr && Decode(data, size, [&](const AVFrame &frame) {
                             if (!Append(frame)) {
                                 converted = false;
                                 return;
                             }
                             frames += static_cast<std::uint64_t>(frame.nb_samples);
                         });
    const bool whole = decoded && converted;
    if (!whole || cut) {
        ++(whole ? damage.cut : damage.refused);
        if (expected > frames) {
            Silence(expected - frames);
            damage.silentFrames += expected - frames;
        }
    }
    if (whole && frames != 0) lastUnitFrames = frames;
}

// A decoded frame in the output's form: as it is when it already is, else
// through libswresample.
bool AudioDecoder::State::Append(const AVFrame &decoded) {
    if (decoded.nb_samples <= 0) return true;
    const AVSampleFormat wanted = ConvertedFormat(format);
    const std::int64_t rate = format.sampleRate;
    if (decoded.format == wanted && decoded.ch_layout.nb_channels == format.channels && decoded.sample_rate == rate) {
        Emit(decoded.extended_data[0], static_cast<std::uint64_t>(decoded.nb_samples));
        return true;
    }
    if (decoded.sample_rate * std::int64_t{kLargestRateChange} < rate ||
        decoded.sample_rate > rate * kLargestRateChange) {
        return false;
    }
    const std::uint8_t *bytes = nullptr;
    std::uint64_t frames = 0;
    if (!Resample(&decoded, bytes, frames)) return false;
    Emit(bytes, frames);
    return true;
}

// Converts a frame (nullptr: what the resampler holds) to the output's
// format, channels and rate, setting the resampler up for the frame's own.
bool AudioDecoder::State::Resample(const AVFrame *decoded, const std::uint8_t *&bytes, std::uint64_t &frames) {
    if (decoded != nullptr) {
        AVChannelLayout layout = LayoutOf(*decoded);
        const bool same = resampler && resamplerFormat == decoded->format && resamplerRate == decoded->sample_rate &&
                          av_channel_layout_compare(&resamplerLayout, &layout) == 0;
        if (!same) {
            // Channels as they are when their count is the output's.
            AVChannelLayout outLayout{};
            if (layout.nb_channels == format.channels) {
                av_channel_layout_copy(&outLayout, &layout);
            } else {
                av_channel_layout_default(&outLayout, format.channels);
            }
            SwrContext *made = nullptr;
            const int set =
                swr_alloc_set_opts2(&made, &outLayout, ConvertedFormat(format), static_cast<int>(format.sampleRate),
                                    &layout, static_cast<AVSampleFormat>(decoded->format), decoded->sample_rate, 0,
                                    nullptr);
            av_channel_layout_uninit(&outLayout);
            resampler.reset(made);
            if (set < 0 || swr_init(resampler.get()) < 0) {
                resampler.reset();
                av_channel_layout_uninit(&layout);
                return false;
            }
            resamplerFormat = static_cast<AVSampleFormat>(decoded->format);
            resamplerRate = decoded->sample_rate;
            av_channel_layout_uninit(&resamplerLayout);
            av_channel_layout_copy(&resamplerLayout, &layout);
        }
        av_channel_layout_uninit(&layout);
    }
    const int inputFrames = decoded != nullptr ? decoded->nb_samples : 0;
    const int room = swr_get_out_samples(resampler.get(), inputFrames);
    if (room <= 0) return false;
    const std::size_t sampleBytes = static_cast<std::size_t>(av_get_bytes_per_sample(ConvertedFormat(format)));
    converted.resize(static_cast<std::size_t>(room) * format.channels * sampleBytes);
    std::uint8_t *target = converted.data();
    const int made =
        swr_convert(resampler.get(), &target, room,
                    decoded != nullptr ? const_cast<const std::uint8_t **>(decoded->extended_data) : nullptr,
                    inputFrames);
    if (made <= 0) return false;
    bytes = converted.data();
    frames = static_cast<std::uint64_t>(made);
    return true;
}

// Frames in the converted format into the block, little-endian, 24-bit
// samples packed into 3 bytes; the frames still to skip are dropped.
void AudioDecoder::State::Emit(const std::uint8_t *bytes, std::uint64_t frames) {
    const std::size_t sampleBytes = static_cast<std::size_t>(av_get_bytes_per_sample(ConvertedFormat(format)));
    const std::size_t stride = sampleBytes * format.channels;
    const std::uint64_t dropped = std::min(skip, frames);
    skip -= dropped;
    bytes += dropped * stride;
    frames -= dropped;
    const std::size_t samples = static_cast<std::size_t>(frames) * format.channels;
    const std::size_t start = out.size();
    if (format.bits == 24) {
        out.resize(start + samples * 3);
        std::uint8_t *to = out.data() + start;
        for (std::size_t i = 0; i < samples; ++i, bytes += 4, to += 3) {
            std::uint32_t value;
            std::memcpy(&value, bytes, 4);
            to[0] = static_cast<std::uint8_t>(value >> 8);
            to[1] = static_cast<std::uint8_t>(value >> 16);
            to[2] = static_cast<std::uint8_t>(value >> 24);
        }
        return;
    }
    out.insert(out.end(), bytes, bytes + samples * sampleBytes);
    if constexpr (std::endian::native == std::endian::big) {
        for (std::size_t at = start; at < out.size(); at += sampleBytes) {
            std::reverse(out.begin() + static_cast<std::ptrdiff_t>(at),
                         out.begin() + static_cast<std::ptrdiff_t>(at + sampleBytes));
        }
    }
}

void AudioDecoder::State::Silence(std::uint64_t frames) {
    const std::uint64_t dropped = std::min(skip, frames);
    skip -= dropped;
    out.insert(out.end(), static_cast<std::size_t>(frames - dropped) * format.frameBytes(), format.silence());
}

AudioDecoder::AudioDecoder(std::unique_ptr<State> state) : state_(std::move(state)) {}
AudioDecoder::~AudioDecoder() = default;

std::unique_ptr<AudioDecoder> AudioDecoder::Open(ByteSpan file, const AudioTrack &track, Options options,
                                                 std::string &error) {
    const std::string name = "stream " + std::to_string(track.number);
    if (!track.hasFormat) {
        error = name + " has no whole audio format";
        return nullptr;
    }
    auto state = std::make_unique<State>(file, track, options);
    state->id = sound::CodecIdOf(track);
    if (state->id == AV_CODEC_ID_NONE) {
        error = name + ": no decoder is known for " + track.codeText;
        return nullptr;
    }
    state->parameters = sound::ParametersOf(track, state->id);
    if (!state->parameters || !state->packet || !state->frame) {
        error = "out of memory";
        return nullptr;
    }
    std::string refusal;
    if (!state->Reopen(refusal)) {
        error = name + ": " + refusal;
        return nullptr;
    }
    state->decoderName = state->codec->codec->name;
    // The probe decodes with a decoder of its own, so that every decoding
    // starts from a decoder just opened.
    if (!state->Probe(refusal) || !state->Reopen(refusal)) {
        error = name + ": " + refusal;
        return nullptr;
    }
    state->FindBlockFrames();
    state->longestPacket = std::min(std::uint64_t{state->format.sampleRate} * kLongestPacketSeconds,
                                    kLargestSilenceBytes / state->format.frameBytes());
    state->StartAt(0);
    return std::unique_ptr<AudioDecoder>(new AudioDecoder(std::move(state)));
}

const PcmFormat &AudioDecoder::format() const { return state_->format; }
const std::string &AudioDecoder::decoderName() const { return state_->decoderName; }
const AudioDecoder::Damage &AudioDecoder::damage() const { return state_->damage; }

bool AudioDecoder::Next(Block &block) {
    State &state = *state_;
    if (state.finished) return false;
    state.out.clear();
    block.packet = state.next;
    block.firstFrame = state.produced;
    if (state.next < state.track.packets.size()) {
        state.DecodePacket(state.next++);
    } else {
        state.DecodeEnd();
        state.finished = true;
    }
    block.bytes = state.out.data();
    block.size = state.out.size();
    block.frames = block.size / state.format.frameBytes();
    state.produced += block.frames;
    return true;
}

void AudioDecoder::Restart(double seconds) {
    State &state = *state_;
    std::string error;
    state.Reopen(error);
    state.damage = {};
    state.finished = false;
    state.lastUnitFrames = 0;
    state.StartAt(seconds);
}

// The decoding starts at the last packet that begins at or before the
// time, by the container's durations, else by its byte rate, and the
// frames before the time and the priming are dropped.  The packet is found
// for the time without the priming: from the start the decoder sees the
// priming's packets too, as ffmpeg decodes an edit's, and later the
// priming's length is the run-in an MPEG decoder's reservoir needs.
void AudioDecoder::State::StartAt(double seconds) {
    const std::uint64_t wanted = seconds > 0 ? static_cast<std::uint64_t>(seconds * format.sampleRate) : 0;
    const std::uint64_t target = wanted + track.primingFrames;
    const std::vector<AudioPacket> &packets = track.packets;
    const double framesPerByte =
        track.bytesPerSecond != 0 ? static_cast<double>(format.sampleRate) / track.bytesPerSecond : 0;
    std::size_t index = 0;
    std::uint64_t start = 0;
    std::uint64_t units = 0;
    std::uint64_t bytes = 0;
    for (std::size_t i = 0; i < packets.size(); ++i) {
        const std::uint64_t at = track.timeUnits.known()
                                     ? MediaFrames(units)
                                     : static_cast<std::uint64_t>(static_cast<double>(bytes) * framesPerByte);
        if (at > wanted || (i > 0 && at == 0)) break;
        index = i;
        start = at;
        units += packets[i].duration;
        bytes += packets[i].size;
    }
    next = index;
    skip = target - start;
    produced = wanted;
}

std::string AudioDecoder::DamageText() const {
    const Damage &damage = state_->damage;
    if (damage.refused == 0 && damage.cut == 0) return "";
    const std::string stream = "stream " + std::to_string(state_->track.number);
    // MPEG audio is refused frame by frame, as the parser finds them.
    const std::string refused = state_->parser ? std::to_string(damage.refused) + " of " + stream + "'s frames"
                                               : std::to_string(damage.refused) + " of " + stream + "'s " +
                                                     std::to_string(state_->track.packets.size()) + " packets";
    const std::string cut =
        std::to_string(damage.cut) + (damage.cut == 1 ? " packet holds" : " packets hold") + " part of a block";
    std::string text = damage.refused == 0 ? stream + ": " + cut
                       : damage.cut == 0   ? "the decoder refused " + refused
                                           : "the decoder refused " + refused + " and " + cut;
    return text + ", " + Seconds(static_cast<double>(damage.silentFrames) / state_->format.sampleRate) +
           " s of silence in their place";
}

}  // namespace dovu::host
