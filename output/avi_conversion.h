// A played movie converted into an AVI file: the decoded frames as
// uncompressed 24-bit pictures and every audio track of the source copied
// unchanged, interleaved as the source interleaves them.  A sample that
// holds no frame goes out as a dropped frame (an empty chunk, the picture
// before shown again), except as the first frame, which is always whole.  The player calls
// BeforeChunk for each sample of the video track in play order and Frame
// for each frame; the audio packets that come before that sample in the
// source go out first.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "output/avi_writer.h"
#include "media/file_bytes.h"
#include "media/movie.h"

namespace dovu::host {

class AviConversion {
public:
    AviConversion(std::FILE *out, ByteSpan bytes, const Movie &movie, std::uint32_t width, std::uint32_t height,
                  std::uint64_t riffLimit = AviWriter::kRiffLimit);

    // An empty string when the output can be written, else why not.
    std::string Check() const { return writer_->Check(); }
    // Things worth a note for -v (an assumed frame rate, streams left out).
    const std::vector<std::string> &notes() const { return notes_; }

    // Each gives false on a write error, with errno set.
    bool Start() { return writer_->Start(); }
    bool BeforeChunk(std::size_t chunkIndex);
    bool Frame(const std::uint8_t *picture) { return writer_->WriteFrame(picture); }
    // A sample that held no frame (HoldsFrame), after the first frame.
    bool DroppedFrame() { return writer_->WriteDroppedFrame(); }
    bool Finish();

private:
    void AddAudioTracks(AviLayout &layout);
    void PlaceChunks(AviLayout &layout) const;
    bool AudioUpTo(std::size_t chunkIndex);

    ByteSpan bytes_;
    const Movie &movie_;
    // Packets of every copied track merged in file order: (track, packet).
    struct Copied {
        std::uint32_t outputTrack;
        const AudioPacket *packet;
    };
    std::vector<Copied> packets_;
    std::size_t nextAudio_ = 0;
    std::vector<std::string> notes_;
    std::optional<AviWriter> writer_;
};

}  // namespace dovu::host
