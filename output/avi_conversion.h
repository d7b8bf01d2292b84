// SPDX-License-Identifier: BSD-2-Clause
// A played movie converted into an AVI file: the decoded frames as
// uncompressed 24-bit pictures, and the sound of every audio track: an AVI
// stream's copied unchanged (its own format and chunks), any other
// container's decoded to PCM (audio_decoder.h), a chunk for each of its
// packets; both interleaved as the source interleaves them.  A sample that
// holds no frame goes out as a dropped frame (an empty chunk, the picture
// before shown again), except as the first frame, which is always whole.
// The player calls BeforeChunk for each sample of the video track in play
// order and Frame for each frame; the audio packets that come before that
// sample in the source go out first.
//
// Every size is planned before the first byte, so the decoded tracks are
// decoded once to size their chunks and again as they are written.
#pragma once

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "media/file_bytes.h"
#include "media/movie.h"
#include "media/sound/audio_decoder.h"
#include "output/avi_writer.h"

namespace dovu::host {

class AviConversion {
public:
    AviConversion(std::FILE *out, ByteSpan bytes, const Movie &movie, std::uint32_t width, std::uint32_t height,
                  std::uint64_t riffLimit = AviWriter::kRiffLimit);
    ~AviConversion();

    // An empty string when the output can be written, else why not.
    std::string Check() const { return writer_->Check(); }
    // Things worth a note for -v (an assumed frame rate, streams left out),
    // and the one line worth saying unless -q (sound that no decoder takes).
    const std::vector<std::string> &notes() const { return notes_; }
    const std::string &notice() const { return notice_; }
    // What the decoders found damaged, one clause; empty when nothing.
    std::string damage() const;

    // Each gives false on a write error, with errno set.
    bool Start() { return writer_->Start(); }
    bool BeforeChunk(std::size_t chunkIndex);
    bool Frame(const std::uint8_t *picture) { return writer_->WriteFrame(picture); }
    // A sample that held no frame (HoldsFrame), after the first frame.
    bool DroppedFrame() { return writer_->WriteDroppedFrame(); }
    bool Finish();

private:
    void AddAudioTracks(AviLayout &layout);
    void AddCopiedTrack(const AudioTrack &source, AviLayout &layout);
    void AddDecodedTrack(const AudioTrack &source, AviLayout &layout);
    void PlaceChunks(AviLayout &layout) const;
    bool AudioUpTo(std::size_t chunkIndex);
    bool WriteDecoded(std::uint32_t outputTrack, std::size_t decoder, std::size_t block, std::uint32_t size);

    ByteSpan bytes_;
    const Movie &movie_;
    // The audio chunks of every track merged in file order.  A copied one
    // is a packet as it stands; a decoded one is the PCM its decoder gives
    // for block `block` (the packet it came from).
    struct AudioChunk {
        std::uint32_t outputTrack;
        std::size_t before;    // video samples before it in the source
        std::uint64_t offset;  // in the source, for the order
        std::uint32_t size;
        const AudioPacket *packet;  // copied; nullptr when decoded
        std::size_t decoder;
        std::size_t block;
    };
    std::vector<AudioChunk> chunks_;
    std::size_t nextAudio_ = 0;
    std::vector<std::unique_ptr<AudioDecoder>> decoders_;
    std::vector<std::string> notes_;
    std::string notice_;
    std::optional<AviWriter> writer_;
};

}  // namespace dovu::host
