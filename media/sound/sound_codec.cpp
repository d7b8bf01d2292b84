// SPDX-License-Identifier: BSD-2-Clause
#include "media/sound/sound_codec.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

#include <mutex>

#include "media/film/film_reader.h"
#include "media/sound/libav_codec.h"
#include "media/sound/pcm_format.h"

namespace dovu::host {

namespace sound {

// The log level belongs to the whole process, so it is set once however many decoders are opened;
// call_once makes that hold when several threads open their first decoder together.
void QuietLibav() {
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

namespace {

// libavcodec's decoder of planar PCM, whose packets hold each channel's
// samples after the one before's; none for a layout it has none for.
AVCodecID PlanarPcmCodecId(const PcmLayout &pcm) {
    // Only signed integers have a planar decoder here. At 24 and 32 bits big-endian data gives
    // none as well, so those cases answer AV_CODEC_ID_NONE instead of a decoder that would swap
    // the bytes wrongly.
    if (pcm.isFloat || !pcm.isSigned) return AV_CODEC_ID_NONE;
    switch (pcm.bits) {
        case 8: return AV_CODEC_ID_PCM_S8_PLANAR;
        case 16: return pcm.bigEndian ? AV_CODEC_ID_PCM_S16BE_PLANAR : AV_CODEC_ID_PCM_S16LE_PLANAR;
        case 24: return pcm.bigEndian ? AV_CODEC_ID_NONE : AV_CODEC_ID_PCM_S24LE_PLANAR;
        case 32: return pcm.bigEndian ? AV_CODEC_ID_NONE : AV_CODEC_ID_PCM_S32LE_PLANAR;
        default: return AV_CODEC_ID_NONE;
    }
}

// libavcodec's PCM decoder of a layout; none for a layout it has none for.
AVCodecID PcmCodecId(const PcmLayout &pcm) {
    // Planar layouts are settled first, since an interleaved decoder would take one channel's run
    // of samples for whole frames.
    if (pcm.planar) return PlanarPcmCodecId(pcm);
    if (pcm.isFloat) {
        if (pcm.bits == 32) return pcm.bigEndian ? AV_CODEC_ID_PCM_F32BE : AV_CODEC_ID_PCM_F32LE;
        if (pcm.bits == 64) return pcm.bigEndian ? AV_CODEC_ID_PCM_F64BE : AV_CODEC_ID_PCM_F64LE;
        return AV_CODEC_ID_NONE;
    }
    // Width is chosen first, then sign, then byte order: signed 24-bit big-endian ends at
    // PCM_S24BE. A single byte has no order, so bigEndian is not looked at for 8 bits.
    switch (pcm.bits) {
        case 8: return pcm.isSigned ? AV_CODEC_ID_PCM_S8 : AV_CODEC_ID_PCM_U8;
        case 16:
            if (pcm.isSigned) return pcm.bigEndian ? AV_CODEC_ID_PCM_S16BE : AV_CODEC_ID_PCM_S16LE;
            return pcm.bigEndian ? AV_CODEC_ID_PCM_U16BE : AV_CODEC_ID_PCM_U16LE;
        case 24:
            if (pcm.isSigned) return pcm.bigEndian ? AV_CODEC_ID_PCM_S24BE : AV_CODEC_ID_PCM_S24LE;
            return pcm.bigEndian ? AV_CODEC_ID_PCM_U24BE : AV_CODEC_ID_PCM_U24LE;
        case 32:
            if (pcm.isSigned) return pcm.bigEndian ? AV_CODEC_ID_PCM_S32BE : AV_CODEC_ID_PCM_S32LE;
            return pcm.bigEndian ? AV_CODEC_ID_PCM_U32BE : AV_CODEC_ID_PCM_U32LE;
        default: return AV_CODEC_ID_NONE;
    }
}

AVCodecID FromTable(const AVCodecTag *table, std::uint32_t code) {
    // av_codec_get_id takes a list of tables and reads on until a null entry, so the terminator
    // must stay. A code that is not found gives AV_CODEC_ID_NONE.
    const AVCodecTag *const tables[] = {table, nullptr};
    return av_codec_get_id(tables, code);
}

}  // namespace

AVCodecID CodecIdOf(const AudioTrack &track) {
    // A known PCM layout decides alone: the track's code is not consulted, and a layout without a
    // decoder gives none and does not fall through to the tables.
    if (track.pcm) return PcmCodecId(*track.pcm);
    // No table of libavformat's names FILM's numbers.
    if (track.codeFamily == AudioCodeFamily::FilmCompression)
        return track.code == kFilmSoundAdx ? AV_CODEC_ID_ADPCM_ADX : AV_CODEC_ID_NONE;
    // libavformat keeps four-character codes as we do, first character lowest.
    if (track.codeFamily == AudioCodeFamily::WaveFormatTag)
        return FromTable(avformat_get_riff_audio_tags(), track.code);
    const AVCodecID id = FromTable(avformat_get_mov_audio_tags(), track.code);
    // An 'ms' code the QuickTime table lacks is its WAVE tag's coding.
    if (id == AV_CODEC_ID_NONE && track.formatTag != 0)
        return FromTable(avformat_get_riff_audio_tags(), track.formatTag);
    return id;
}

CodecParameters ParametersOf(const AudioTrack &track, AVCodecID id) {
    CodecParameters parameters(avcodec_parameters_alloc());
    // A failed allocation is handed back as a null pointer; callers must test it before use.
    if (!parameters) return parameters;
    parameters->codec_type = AVMEDIA_TYPE_AUDIO;
    parameters->codec_id = id;
    parameters->codec_tag = track.code;
    // A rate no sound has is left for the decoder to find.
    parameters->sample_rate = track.sampleRate <= 1000000 ? static_cast<int>(track.sampleRate) : 0;
    // Only the channel count is known here, so libav's usual layout for that count is taken, such
    // as stereo for 2.
    av_channel_layout_default(&parameters->ch_layout, track.channels);
    parameters->block_align = track.blockAlign;
    parameters->bits_per_coded_sample = track.bitsPerSample;
    // Widened before the multiplication, so a large rate cannot wrap: 600,000,000 bytes a second
    // is 4,800,000,000 bits, more than 32 bits hold.
    parameters->bit_rate = std::int64_t{track.bytesPerSecond} * 8;
    if (!track.extradata.empty()) {
        // Decoders may read past the end of their extra bytes, up to the padding.
        parameters->extradata =
            static_cast<std::uint8_t *>(av_mallocz(track.extradata.size() + AV_INPUT_BUFFER_PADDING_SIZE));
        // The buffer comes from libav's allocator because avcodec_parameters_free releases it
        // along with the parameters. The size set here leaves out the padding, which stays zero.
        if (parameters->extradata != nullptr) {
            std::copy(track.extradata.begin(), track.extradata.end(), parameters->extradata);
            parameters->extradata_size = static_cast<int>(track.extradata.size());
        }
    }
    return parameters;
}

// Error is written only on failure, and each failure returns null; a context already allocated is
// freed by its owner on the way out.
CodecContext OpenDecoder(const AudioTrack &track, const AVCodecParameters &parameters, std::string &error) {
    QuietLibav();
    const AVCodec *codec = avcodec_find_decoder(parameters.codec_id);
    if (codec == nullptr) {
        error = "libavcodec has no decoder for " + track.codeText;
        return nullptr;
    }
    CodecContext context(avcodec_alloc_context3(codec));
    // The parameters, extra bytes included, are copied into the context, so the caller may drop
    // its own afterwards. This has to come before avcodec_open2, which sets the decoder up from
    // them.
    if (!context || avcodec_parameters_to_context(context.get(), &parameters) < 0) {
        error = "out of memory opening the " + std::string(codec->name) + " decoder";
        return nullptr;
    }
    if (const int opened = avcodec_open2(context.get(), codec, nullptr); opened < 0) {
        error = "libavcodec's " + std::string(codec->name) + " decoder refuses " + track.codeText + " (" +
                ErrorText(opened) + ")";
        return nullptr;
    }
    return context;
}

bool NeedsParser(AVCodecID id) {
    switch (id) {
        case AV_CODEC_ID_MP1:
        case AV_CODEC_ID_MP2:
        case AV_CODEC_ID_MP3:
        case AV_CODEC_ID_AC3:
        case AV_CODEC_ID_EAC3:
        case AV_CODEC_ID_DTS: return true;
        default: return false;
    }
}

std::string ErrorText(int error) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    // For a code it does not know av_strerror still writes a generic text, so its result need not
    // be checked.
    av_strerror(error, text, sizeof text);
    return text;
}

}  // namespace sound

// Finds the answer by really opening a decoder, which is freed on return, so a refusal shows up
// here just as it would when OpenDecoder is called for playing. The first step that fails leaves
// its reason in refusal.
AudioDecoding DescribeAudioDecoding(const AudioTrack &track) {
    AudioDecoding decoding;
    if (!track.hasFormat) {
        decoding.refusal = "the track has no whole audio format";
        return decoding;
    }
    const AVCodecID id = sound::CodecIdOf(track);
    if (id == AV_CODEC_ID_NONE) {
        decoding.refusal = "no decoder is known for " + track.codeText;
        return decoding;
    }
    const sound::CodecParameters parameters = sound::ParametersOf(track, id);
    if (!parameters) return {"", "", "out of memory"};
    const sound::CodecContext context = sound::OpenDecoder(track, *parameters, decoding.refusal);
    if (!context) return decoding;
    decoding.decoder = context->codec->name;
    // Uncompressed samples keep their width; all else becomes 16-bit.
    PcmFormat pcm;
    // Sign, byte order and planar layout are not carried over, as the output has WAV's forms:
    // signed 8-bit gives "pcm_u8", 24-bit big-endian "pcm_s24le". Without a PCM layout the
    // defaults stand, "pcm_s16le".
    if (track.pcm) {
        pcm.bits = track.pcm->bits;
        pcm.isFloat = track.pcm->isFloat;
    }
    decoding.pcm = pcm.name();
    return decoding;
}

// Sources are tried from the most direct: the track's own WAVE code, then the tag kept beside
// another code, then a tag looked up backwards from the codec.
std::optional<std::uint16_t> WaveFormatTagOf(const AudioTrack &track) {
    if (track.codeFamily == AudioCodeFamily::WaveFormatTag) return static_cast<std::uint16_t>(track.code);
    if (track.formatTag != 0) return track.formatTag;
    const AVCodecID id = sound::CodecIdOf(track);
    if (id == AV_CODEC_ID_NONE) return std::nullopt;
    const AVCodecTag *const tables[] = {avformat_get_riff_audio_tags(), nullptr};
    const unsigned tag = av_codec_get_tag(tables, id);
    // Zero means the table has no tag for the codec, and a WAVE tag field holds 16 bits, so larger
    // values are refused rather than cut. An MP3 track of a QuickTime file without a formatTag
    // gets 0x0055.
    if (tag == 0 || tag > 0xFFFF) return std::nullopt;
    return static_cast<std::uint16_t>(tag);
}

}  // namespace dovu::host
