#include "output/avi_conversion.h"

#include <algorithm>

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

// Every audio track with a format, copied as it stands.
void AviConversion::AddAudioTracks(AviLayout &layout) {
    for (const AudioTrack &source : movie_.audio) {
        if (!source.notCopied.empty()) {
            notes_.push_back("audio stream " + std::to_string(source.number) + " left out: " + source.notCopied);
            continue;
        }
        if (source.format.empty()) {
            notes_.push_back("audio stream " + std::to_string(source.number) + " has no format (strf); left out");
            continue;
        }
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
        for (const AudioPacket &packet : source.packets) packets_.push_back({outputTrack, &packet});
        layout.audio.push_back(std::move(track));
    }
    // In file order: by the video samples before them, then by place.
    std::stable_sort(packets_.begin(), packets_.end(), [](const Copied &a, const Copied &b) {
        return a.packet->before != b.packet->before ? a.packet->before < b.packet->before
                                                    : a.packet->offset < b.packet->offset;
    });
}

// The chunks in the order they are written: each frame after the audio
// packets that came before it in the source.
void AviConversion::PlaceChunks(AviLayout &layout) const {
    const std::vector<TrackSample> &samples = movie_.video.samples;
    std::size_t audio = 0;
    auto audioBefore = [&](std::size_t sampleIndex) {
        for (; audio < packets_.size() && packets_[audio].packet->before <= sampleIndex; ++audio) {
            layout.items.push_back({1 + packets_[audio].outputTrack, packets_[audio].packet->size});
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

bool AviConversion::AudioUpTo(std::size_t sampleIndex) {
    for (; nextAudio_ < packets_.size() && packets_[nextAudio_].packet->before <= sampleIndex; ++nextAudio_) {
        const Copied &copied = packets_[nextAudio_];
        if (!writer_->WriteAudio(copied.outputTrack, bytes_.At(copied.packet->offset), copied.packet->size)) {
            return false;
        }
    }
    return true;
}

bool AviConversion::BeforeChunk(std::size_t sampleIndex) { return AudioUpTo(sampleIndex); }

bool AviConversion::Finish() { return AudioUpTo(movie_.video.samples.size()) && writer_->Finish(); }

}  // namespace dovu::host
