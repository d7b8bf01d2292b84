// SPDX-License-Identifier: BSD-2-Clause
#include "output/avi_conversion.h"

#include <algorithm>
#include <cerrno>

#include "output/wave_format.h"

namespace dovu::host {

AviConversion::AviConversion(std::FILE *out, ByteSpan bytes, const Movie &movie, std::uint32_t width,
                             std::uint32_t height, std::uint64_t riffLimit)
    : bytes_(bytes), movie_(movie) {
    AviLayout layout;
    layout.width = width;
    layout.height = height;
    const VideoTrack &video = movie.video;
    if (video.durations.size() == 1 && video.timeScale != 0 && video.durations.front().duration != 0) {
        layout.rate = video.timeScale;
        layout.scale = video.durations.front().duration;
    } else if (video.framesPerSecond > 0 && video.framesPerSecond < 1e6) {
        // Durations that vary: their mean rate.
        layout.rate = static_cast<std::uint32_t>(video.framesPerSecond * 1000 + 0.5);
        layout.scale = 1000;
    } else {
        layout.rate = 25;
        layout.scale = 1;
        notes_.push_back("the file gives no frame rate; the AVI says 25 frames a second");
    }

    AddAudioTracks(layout);
    PlaceChunks(layout);
    writer_.emplace(out, std::move(layout), riffLimit);
}

AviConversion::~AviConversion() = default;

// Every audio track: one with its AVI format copied as it stands, any other decoded.
void AviConversion::AddAudioTracks(AviLayout &layout) {
    for (const AudioTrack &source : movie_.audio) {
        if (!source.format.empty()) {
            AddCopiedTrack(source, layout);
        } else if (source.hasFormat) {
            AddDecodedTrack(source, layout);
        } else {
            notes_.push_back("audio stream " + std::to_string(source.number) + " has no format; left out");
        }
    }
    // In file order: by the video samples before them, then by place.
    std::stable_sort(chunks_.begin(), chunks_.end(), [](const AudioChunk &a, const AudioChunk &b) {
        return a.before != b.before ? a.before < b.before : a.offset < b.offset;
    });
    // A decoder gives its blocks in order: a decoded track's chunks keep
    // their places but take its blocks in that order, whatever order the
    // source's offsets put them in.
    for (std::size_t decoder = 0; decoder < decoders_.size(); ++decoder) {
        std::vector<std::size_t> places;
        std::vector<std::pair<std::size_t, std::uint32_t>> blocks;
        for (std::size_t i = 0; i < chunks_.size(); ++i) {
            if (chunks_[i].packet != nullptr || chunks_[i].decoder != decoder) continue;
            places.push_back(i);
            blocks.emplace_back(chunks_[i].block, chunks_[i].size);
        }
        std::sort(blocks.begin(), blocks.end());
        for (std::size_t k = 0; k < places.size(); ++k) {
            chunks_[places[k]].block = blocks[k].first;
            chunks_[places[k]].size = blocks[k].second;
        }
    }
}

void AviConversion::AddCopiedTrack(const AudioTrack &source, AviLayout &layout) {
    AviAudioTrack track;
    static_cast<StreamHeader &>(track) = source.header;
    if ((track.scale == 0 || track.rate == 0) && source.blockAlign != 0 && source.bytesPerSecond != 0) {
        // A header without a rate: the format's own block and byte rate.
        track.scale = source.blockAlign;
        track.rate = source.bytesPerSecond;
        track.sampleSize = source.blockAlign;
    }
    track.format = source.format;
    const auto outputTrack = static_cast<std::uint32_t>(layout.audio.size());
    for (const AudioPacket &packet : source.packets) {
        chunks_.push_back({outputTrack, packet.before, packet.offset, packet.size, &packet, 0, 0});
    }
    layout.audio.push_back(std::move(track));
}

// PCM as an AVI holds it: a block of every channel is one unit of the
// stream's time.  Each packet's PCM is one chunk, in the packet's place;
// what the decoder gives at the end follows the last packet.
void AviConversion::AddDecodedTrack(const AudioTrack &source, AviLayout &layout) {
    std::string error;
    std::unique_ptr<AudioDecoder> decoder = AudioDecoder::Open(bytes_, source, {}, error);
    if (!decoder) {
        if (notice_.empty()) notice_ = "the AVI leaves out " + error;
        notes_.push_back("left out " + error);
        return;
    }
    const PcmFormat &pcm = decoder->format();
    AviAudioTrack track;
    track.scale = pcm.frameBytes();
    track.rate = pcm.sampleRate * pcm.frameBytes();
    track.sampleSize = pcm.frameBytes();
    track.format = WaveFormatOf(pcm);
    const auto outputTrack = static_cast<std::uint32_t>(layout.audio.size());
    const std::size_t index = decoders_.size();
    AudioDecoder::Block block;
    while (decoder->Next(block)) {
        if (block.size == 0) continue;
        const bool end = block.packet >= source.packets.size();
        const AudioPacket &place = source.packets[end ? source.packets.size() - 1 : block.packet];
        chunks_.push_back({outputTrack, place.before, place.offset + (end ? 1 : 0),
                           static_cast<std::uint32_t>(block.size), nullptr, index, block.packet});
    }
    decoder->Restart(0);
    decoders_.push_back(std::move(decoder));
    layout.audio.push_back(std::move(track));
}

// The chunks in the order they are written: each frame after the audio
// packets that came before it in the source.
void AviConversion::PlaceChunks(AviLayout &layout) const {
    const std::vector<TrackSample> &samples = movie_.video.samples;
    std::size_t audio = 0;
    auto audioBefore = [&](std::size_t sampleIndex) {
        for (; audio < chunks_.size() && chunks_[audio].before <= sampleIndex; ++audio) {
            layout.items.push_back({1 + chunks_[audio].outputTrack, chunks_[audio].size});
        }
    };
    bool first = true;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        audioBefore(i);
        if (samples[i].kind != TrackSampleKind::Frame) continue;
        layout.items.push_back({0, 0, !first && !HoldsFrame(movie_.video.format, samples[i].size)});
        first = false;
    }
    audioBefore(samples.size());
}

// The decoder's PCM for `block`, which must have the size it had when the
// chunks were planned (a decoder gives the same each time).
bool AviConversion::WriteDecoded(std::uint32_t outputTrack, std::size_t decoder, std::size_t block,
                                 std::uint32_t size) {
    AudioDecoder::Block pcm;
    do {
        if (!decoders_[decoder]->Next(pcm)) {
            errno = EINVAL;
            return false;
        }
    } while (pcm.packet != block || pcm.size == 0);
    if (pcm.size != size) {
        errno = EINVAL;
        return false;
    }
    return writer_->WriteAudio(outputTrack, pcm.bytes, size);
}

bool AviConversion::AudioUpTo(std::size_t sampleIndex) {
    for (; nextAudio_ < chunks_.size() && chunks_[nextAudio_].before <= sampleIndex; ++nextAudio_) {
        const AudioChunk &chunk = chunks_[nextAudio_];
        const bool written = chunk.packet != nullptr
                                 ? writer_->WriteAudio(chunk.outputTrack, bytes_.At(chunk.packet->offset), chunk.size)
                                 : WriteDecoded(chunk.outputTrack, chunk.decoder, chunk.block, chunk.size);
        if (!written) return false;
    }
    return true;
}

bool AviConversion::BeforeChunk(std::size_t sampleIndex) { return AudioUpTo(sampleIndex); }

bool AviConversion::Finish() { return AudioUpTo(movie_.video.samples.size()) && writer_->Finish(); }

std::string AviConversion::damage() const {
    std::string text;
    for (const std::unique_ptr<AudioDecoder> &decoder : decoders_) {
        const std::string clause = decoder->DamageText();
        if (!clause.empty()) text += (text.empty() ? "" : "; ") + clause;
    }
    return text;
}

}  // namespace dovu::host
