#include "output/avi_conversion.h"


namespace dovu::host {

AviConversion::AviConversion(std::FILE *out, ByteSpan bytes, const AviFile &file, std::uint32_t width,
                             std::uint32_t height, std::uint64_t riffLimit)
    : bytes_(bytes), file_(file) {
    AviLayout layout;
    layout.width = width;
    layout.height = height;
    const AviVideoFormat &video = file.video;
    if (video.rate != 0 && video.scale != 0) {
        layout.rate = video.rate;
        layout.scale = video.scale;
    } else if (video.microsecondsPerFrame != 0) {
        layout.rate = 1000000;
        layout.scale = video.microsecondsPerFrame;
    } else {
        layout.rate = 25;
        layout.scale = 1;
        notes_.push_back("the file gives no frame rate; the AVI says 25 frames a second");
    }

    AddAudioTracks(layout);
    PlaceChunks(layout);
    writer_.emplace(out, std::move(layout), riffLimit);
}

// Every audio stream with a format, copied as it stands.
void AviConversion::AddAudioTracks(AviLayout &layout) {
    for (const AviStreamInfo &stream : file_.streams) {
        if (trackOfStream_.size() <= stream.number) trackOfStream_.resize(stream.number + 1);
        if (!stream.isAudio()) continue;
        if (stream.formatSize == 0) {
            notes_.push_back("audio stream " + std::to_string(stream.number) + " has no format (strf); left out");
            continue;
        }
        AviAudioTrack track;
        static_cast<AviStreamHeader &>(track) = stream;
        if ((track.scale == 0 || track.rate == 0) && stream.blockAlign != 0 && stream.bytesPerSecond != 0) {
            // A header without a rate: the format's own block and byte rate.
            track.scale = stream.blockAlign;
            track.rate = stream.bytesPerSecond;
            track.sampleSize = stream.blockAlign;
        }
        const std::uint8_t *format = bytes_.At(stream.formatOffset);
        track.format.assign(format, format + stream.formatSize);
        trackOfStream_[stream.number] = static_cast<std::uint32_t>(layout.audio.size());
        layout.audio.push_back(std::move(track));
    }
}

// The chunks in the order they are written: each frame after the audio
// chunks that came before it in the source.
void AviConversion::PlaceChunks(AviLayout &layout) const {
    const AviFile &file = file_;
    std::size_t audio = 0;
    auto audioBefore = [&](std::size_t chunkIndex) {
        for (; audio < file.audioChunks.size() && file.audioChunks[audio].before <= chunkIndex; ++audio) {
            const AviAudioChunk &chunk = file.audioChunks[audio];
            if (chunk.stream < trackOfStream_.size() && trackOfStream_[chunk.stream]) {
                layout.items.push_back({1 + *trackOfStream_[chunk.stream], chunk.size});
            }
        }
    };
    for (std::size_t i = 0; i < file.chunks.size(); ++i) {
        audioBefore(i);
        if (file.chunks[i].kind == AviChunkKind::Frame) layout.items.push_back({0, 0});
    }
    audioBefore(file.chunks.size());
}

bool AviConversion::AudioUpTo(std::size_t chunkIndex) {
    for (; nextAudio_ < file_.audioChunks.size() && file_.audioChunks[nextAudio_].before <= chunkIndex;
         ++nextAudio_) {
        const AviAudioChunk &chunk = file_.audioChunks[nextAudio_];
        if (chunk.stream >= trackOfStream_.size() || !trackOfStream_[chunk.stream]) continue;
        if (!writer_->WriteAudio(*trackOfStream_[chunk.stream], bytes_.At(chunk.offset), chunk.size)) return false;
    }
    return true;
}

bool AviConversion::BeforeChunk(std::size_t chunkIndex) { return AudioUpTo(chunkIndex); }

bool AviConversion::Finish() { return AudioUpTo(file_.chunks.size()) && writer_->Finish(); }

}  // namespace dovu::host
