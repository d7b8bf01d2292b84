// SPDX-License-Identifier: BSD-2-Clause
// The one loop behind the container fuzz targets: whatever a reader made of
// hostile bytes, the movie must agree with itself and with the file (every
// sample and packet inside it), convert as --avi and --wav do into
// /dev/null (a small RIFF limit takes the AVI writer into the OpenDML
// layout), decode the first packets of every audio track (and again from
// a time into it), and play as the player plays it: palette changes and
// small uncompressed pictures go through the driver into DOVURGB, or
// through the player's unpacker for colours.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "dovu/codec.h"
#include "frame/module_entries.h"
#include "fuzz/fuzz_support.h"
#include "media/movie.h"
#include "media/sound/audio_decoder.h"
#include "output/avi_conversion.h"
#include "output/wav_writer.h"
#include "playback/stream_decoder.h"

namespace dovu::fuzz {

inline void CheckMovie(const host::ByteSpan bytes, const host::Movie &movie) {
    const host::VideoTrack &video = movie.video;
    std::uint32_t frames = 0;
    for (const host::TrackSample &sample : video.samples) {
        if (!bytes.Has(sample.offset, sample.size)) std::abort();
        if (sample.replaced > sample.size || sample.headSize > host::kMaxSampleHead) std::abort();
        if (sample.kind == host::TrackSampleKind::Frame) ++frames;
    }
    if (frames != video.frameCount || video.paletteEntries > 256) std::abort();
    std::uint64_t durationFrames = 0;
    for (const host::FrameDurations &run : video.durations) durationFrames += run.frames;
    if (!video.durations.empty() && durationFrames != video.frameCount) std::abort();
    for (const host::AudioTrack &track : movie.audio) {
        std::uint64_t bytesOfPackets = 0;
        for (const host::AudioPacket &packet : track.packets) {
            if (!bytes.Has(packet.offset, packet.size) || packet.before > video.samples.size()) std::abort();
            bytesOfPackets += packet.size;
        }
        if (bytesOfPackets != track.bytes) std::abort();
    }
    for (const host::StreamEntry &stream : movie.streams) {
        if (stream.audioTrack && *stream.audioTrack >= movie.audio.size()) std::abort();
    }
}

inline void ConvertMovie(const host::ByteSpan bytes, const host::Movie &movie) {
    static std::FILE *const sink = std::fopen("/dev/null", "wb");
    if (sink == nullptr) return;
    std::size_t packets = 0;
    for (const host::AudioTrack &track : movie.audio) {
        if (host::CheckWavCopy(track).empty() && !host::WriteWavCopy(sink, bytes, track)) std::abort();
        packets += track.packets.size();
    }
    // The AVI decodes a movie's sound whole, twice.
    if (movie.video.frameCount > 64 || packets > 256) return;
    const std::vector<std::uint8_t> picture(4 * 3 * 3, 0x80);
    host::AviConversion conversion(sink, bytes, movie, 4, 3, 4096);
    if (!conversion.Check().empty()) return;
    if (!conversion.Start()) std::abort();
    bool first = true;
    for (std::size_t i = 0; i < movie.video.samples.size(); ++i) {
        const host::TrackSample &sample = movie.video.samples[i];
        if (!conversion.BeforeChunk(i)) std::abort();
        if (sample.kind != host::TrackSampleKind::Frame) continue;
        // A sample that holds no frame goes out as a dropped frame, after the first.
        const bool dropped = !first && !host::HoldsFrame(movie.video.format, sample.size);
        first = false;
        if (!(dropped ? conversion.DroppedFrame() : conversion.Frame(picture.data()))) std::abort();
    }
    if (!conversion.Finish()) std::abort();
}

// The first blocks of PCM of each track, from the start and from a time
// into it: each block whole frames of the decoder's format.
inline void DecodeSound(const host::ByteSpan bytes, const host::Movie &movie) {
    for (const host::AudioTrack &track : movie.audio) {
        std::string error;
        const auto decoder = host::AudioDecoder::Open(bytes, track, {}, error);
        if (!decoder) {
            if (error.empty()) std::abort();
            continue;
        }
        const std::uint32_t frameBytes = decoder->format().frameBytes();
        if (frameBytes == 0) std::abort();
        for (const double start : {0.0, 0.5}) {
            decoder->Restart(start);
            host::AudioDecoder::Block block;
            for (int i = 0; i < 16 && decoder->Next(block); ++i) {
                if (block.size != block.frames * frameBytes || block.packet > track.packets.size()) std::abort();
            }
        }
        decoder->DamageText();
    }
}

// Small uncompressed pictures through the expander, or through the player's
// own unpacker for colours, as the player drives them.
inline void PlayMovie(const std::uint8_t *data, const host::Movie &movie) {
    const host::VideoTrack &video = movie.video;
    host::VideoStreamFormat format = video.format;
    const bool direct = format.direct != host::DirectPixels::None;
    if (!video.refusal.empty() || !(format.uncompressed || direct) || format.width <= 0 || format.height <= 0 ||
        format.width * format.height > static_cast<std::int64_t>(kMaxArea)) {
        return;
    }
    if (format.rows.stride < format.width * std::max<std::uint32_t>(host::DirectPixelBytes(format.direct), 1)) {
        std::abort();
    }
    format.bitCount = 8;
    std::string error;
    auto decoder = direct ? host::StreamDecoder::OpenUnpacked(format, error)
                          : host::StreamDecoder::Open(dovuRGBEntry, "DOVURGB", format, error);
    if (!decoder) return;
    int decoded = 0;
    for (const host::TrackSample &sample : video.samples) {
        // An exact-size copy, so that a read past the sample is caught.
        std::vector<std::uint8_t> payload(data + sample.offset, data + sample.offset + sample.size);
        payload.shrink_to_fit();
        if (sample.kind == host::TrackSampleKind::PaletteChange) {
            decoder->ChangePalette(payload.data(), static_cast<std::uint32_t>(payload.size()));
            continue;
        }
        if (decoder->DecodeFrame(payload.data(), static_cast<std::uint32_t>(payload.size())).result != 0) {
            std::abort();
        }
        if (++decoded == 16) break;
    }
}

inline void RunMovie(const std::uint8_t *data, std::size_t size, const host::Movie &movie) {
    const host::ByteSpan bytes(data, size);
    CheckMovie(bytes, movie);
    ConvertMovie(bytes, movie);
    DecodeSound(bytes, movie);
    PlayMovie(data, movie);
}

}  // namespace dovu::fuzz
