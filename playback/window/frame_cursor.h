// SPDX-License-Identifier: BSD-2-Clause
// A position in a video track, with its frame decoded: the next frame in
// order, or any frame, reached from the key frame at or before it.  Seeking
// opens a fresh instance (the stream's own palette, no picture of an
// earlier position left in the module), applies every palette change from
// the start of the track up to the key frame, then decodes the frames from
// the key frame on, each palette change between them in its place, so the
// picture at the target is the one playing from the start gives.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "media/file_bytes.h"
#include "media/movie.h"
#include "playback/stream_decoder.h"
#include "playback/window/track_index.h"

namespace dovu::host {

class FrameCursor {
public:
    // Opens a decoder instance for the track, or gives nullptr and why.
    using DecoderOpener = std::function<std::unique_ptr<StreamDecoder>(std::string &error)>;

    // `moduleName` names the module in messages.
    FrameCursor(const VideoTrack &track, ByteSpan bytes, std::string moduleName, DecoderOpener open);

    // Each gives false on a failure, which error() then names.
    bool Next();
    bool SeekTo(std::uint32_t frame);

    // The frame in the picture, numbered from 1; 0 before the first.
    std::uint32_t frame() const { return frame_; }
    std::uint32_t frames() const { return index_.frames(); }
    const std::vector<std::uint8_t> &picture() const { return decoder_->picture(); }
    const std::string &error() const { return error_; }
    // The first fault decoding met (a palette change or an uncompressed
    // frame cut short), empty while there is none.
    const std::string &damage() const { return damage_; }
    // The highest frame reached, and how many of the frames up to it were
    // shorter than a picture.
    std::uint32_t furthestFrame() const { return furthest_; }
    std::uint32_t incompleteFrames() const;

private:
    bool Reopen();
    bool DecodeThrough(std::uint32_t frame);
    bool Fail(std::string message) {
        error_ = std::move(message);
        return false;
    }

    const VideoTrack &track_;
    ByteSpan bytes_;
    std::string moduleName_;
    DecoderOpener open_;
    TrackIndex index_;
    std::unique_ptr<StreamDecoder> decoder_;
    std::size_t nextSample_ = 0;
    std::uint32_t frame_ = 0;
    std::uint32_t furthest_ = 0;
    std::vector<bool> incomplete_;
    std::vector<std::uint8_t> sampleBytes_;  // a sample put together from its reader's head and the file
    std::string error_;
    std::string damage_;
};

}  // namespace dovu::host
