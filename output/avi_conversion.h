// A played AVI file converted into a new one: the decoded frames as
// uncompressed 24-bit pictures and every audio stream of the source copied
// unchanged, interleaved as the source interleaves them.  The player calls
// BeforeChunk for each chunk of the video stream in play order and Frame
// for each frame; the audio chunks that come before that chunk in the
// source go out first.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "media/avi/avi_reader.h"
#include "output/avi_writer.h"
#include "media/file_bytes.h"

namespace dovu::host {

class AviConversion {
public:
    AviConversion(std::FILE *out, ByteSpan bytes, const AviFile &file, std::uint32_t width, std::uint32_t height,
                  std::uint64_t riffLimit = AviWriter::kRiffLimit);

    // An empty string when the output can be written, else why not.
    std::string Check() const { return writer_->Check(); }
    // Things worth a note for -v (an assumed frame rate, streams left out).
    const std::vector<std::string> &notes() const { return notes_; }

    // Each gives false on a write error, with errno set.
    bool Start() { return writer_->Start(); }
    bool BeforeChunk(std::size_t chunkIndex);
    bool Frame(const std::uint8_t *picture) { return writer_->WriteFrame(picture); }
    bool Finish();

private:
    void AddAudioTracks(AviLayout &layout);
    void PlaceChunks(AviLayout &layout) const;
    bool AudioUpTo(std::size_t chunkIndex);

    ByteSpan bytes_;
    const AviFile &file_;
    std::vector<std::optional<std::uint32_t>> trackOfStream_;  // by stream number
    std::size_t nextAudio_ = 0;
    std::vector<std::string> notes_;
    std::optional<AviWriter> writer_;
};

}  // namespace dovu::host
