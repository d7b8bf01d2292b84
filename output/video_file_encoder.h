// SPDX-License-Identifier: BSD-2-Clause
// The video of a file that --to encodes: libavcodec encoders feeding one
// stream of a LibavMuxer, fed from a few picture slots so that encoding
// runs on threads of its own beside decoding (output/encoding_workers.h).
// The decoding thread takes a free slot, fills its frame (or what `prepare`
// makes the frame from) and submits it with its time; a worker runs
// `prepare`, then its encoder, and the packets are written in the order the
// frames came, each with the duration of its frame.
//
// A coding whose every frame stands alone (FFV1 with every frame a key
// frame) takes several encoders, one a worker, each coding whole frames:
// each frame's packet is bit for bit the one a single encoder gives, as
// nothing carries from one frame to the next.  Others take one encoder,
// with threads of its own.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "media/movie.h"
#include "output/encoding_workers.h"
#include "output/libav_muxer.h"
#include "output/picture_scaling.h"

namespace dovu::host {

class VideoFileEncoder {
public:
    struct Setup {
        AVCodecID codec;
        const char *encoderName;  // the encoder to use ("libx264"), else libavcodec's first for `codec`
        AVPixelFormat format;
        PictureSize size;   // of the coded pictures
        Rate timeBase;      // seconds a unit of the frames' times
        Rate frameRate;     // the stream's rate, when it is constant; else unknown
        unsigned encoders;  // encoders coding whole frames side by side (frames that stand alone), else 1
        unsigned threads;   // each encoder's threads, 0 as libavcodec chooses
        // Sets what the codec needs beyond the above, before each encoder opens.
        std::function<void(AVCodecContext &)> configure;
        // On a worker, before slot N's frame is encoded; false (with a
        // reason) stops the output.  Slots are worked side by side when
        // there are several encoders.
        std::function<bool(std::size_t slot, AVFrame &frame, std::string &error)> prepare;
        // Each packet as it is written, in order, one at a time.
        std::function<bool(const AVPacket &packet, std::string &error)> packetOut;
    };

    VideoFileEncoder() = default;
    ~VideoFileEncoder();
    VideoFileEncoder(const VideoFileEncoder &) = delete;
    VideoFileEncoder &operator=(const VideoFileEncoder &) = delete;

    // Opens the encoders and adds their stream to `muxer` (whose header is
    // not written yet).
    bool Open(LibavMuxer &muxer, Setup setup, std::string &error);
    AVStream *stream() const { return stream_; }
    const AVCodecContext &encoder() const { return *encoders_.front().context; }
    std::size_t slots() const { return frames_.size(); }

    // Starts the workers; after the muxer's header.
    void Start();
    // A free slot, waiting for one, its frame writable; none after a failure.
    std::optional<std::size_t> FreeSlot(std::string &error);
    AVFrame &frame(std::size_t slot) { return *frames_[slot]; }
    // Hands slot N over, the frame at `pts` for `duration` units.
    bool Submit(std::size_t slot, std::int64_t pts, std::int64_t duration, std::string &error);
    // Every submitted frame encoded, the encoders emptied and their packets written.
    bool Finish(std::string &error);

private:
    struct Encoder {
        AVCodecContext *context = nullptr;
    };
    // Encodes `frame` (none: empties the encoder) as the `sequence`th
    // submission, and writes every packet whose turn has come.
    bool Encode(Encoder &encoder, const AVFrame *frame, std::uint64_t sequence, std::string &error);
    bool WriteInTurn(std::uint64_t sequence, std::vector<AVPacket *> packets, std::string &error);
    // Gives `frame` a picture buffer of its own from the pool.
    int NewPicture(AVFrame &frame);
    bool Failed(const std::string &what, int code, std::string &error) const;

    Setup setup_;
    LibavMuxer *muxer_ = nullptr;
    std::vector<Encoder> encoders_;
    AVStream *stream_ = nullptr;
    AVBufferPool *pool_ = nullptr;  // the pictures' buffers, reused
    std::vector<AVFrame *> frames_;
    std::vector<std::int64_t> durations_;   // of each slot's frame
    std::vector<std::uint64_t> sequences_;  // each slot's place among the submissions
    std::uint64_t submitted_ = 0;
    std::mutex timesLock_;
    std::map<std::int64_t, std::int64_t> due_;  // the durations of frames in the encoders, by time
    std::mutex writeLock_;
    std::uint64_t nextToWrite_ = 0;
    std::map<std::uint64_t, std::vector<AVPacket *>> waiting_;  // packets of frames coded before their turn
    std::optional<EncodingWorkers> workers_;                    // last: stopped before the rest goes
};

}  // namespace dovu::host
