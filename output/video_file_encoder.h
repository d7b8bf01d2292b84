// The video of a file that --to encodes: one libavcodec encoder feeding one
// stream of a LibavMuxer, fed from a few picture slots so that encoding
// runs on a thread of its own beside decoding (output/encoding_thread.h).
// The decoding thread takes a free slot, fills its frame (or what `prepare`
// makes the frame from) and submits it with its time; the encoding thread
// runs `prepare`, then the encoder, and writes the packets in order, each
// with the duration of its frame.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "media/movie.h"
#include "output/encoding_thread.h"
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
        unsigned threads;   // the encoder's threads, 0 one a core
        std::size_t slots;  // pictures in flight
        // Sets what the codec needs beyond the above, before it opens.
        std::function<void(AVCodecContext &)> configure;
        // On the encoding thread, before slot N's frame is encoded; false
        // (with a reason) stops the output.
        std::function<bool(std::size_t slot, AVFrame &frame, std::string &error)> prepare;
        // On the encoding thread, each packet as it comes from the encoder.
        std::function<bool(const AVPacket &packet, std::string &error)> packetOut;
    };

    VideoFileEncoder() = default;
    ~VideoFileEncoder();
    VideoFileEncoder(const VideoFileEncoder &) = delete;
    VideoFileEncoder &operator=(const VideoFileEncoder &) = delete;

    // Opens the encoder and adds its stream to `muxer` (whose header is
    // not written yet).
    bool Open(LibavMuxer &muxer, Setup setup, std::string &error);
    AVStream *stream() const { return stream_; }
    const AVCodecContext &encoder() const { return *encoder_; }

    // Starts the encoding thread; after the muxer's header.
    void Start();
    // A free slot, waiting for one, its frame writable; none after a failure.
    std::optional<std::size_t> FreeSlot(std::string &error);
    AVFrame &frame(std::size_t slot) { return *frames_[slot]; }
    // Hands slot N over, the frame at `pts` for `duration` units.
    bool Submit(std::size_t slot, std::int64_t pts, std::int64_t duration, std::string &error);
    // Every submitted frame encoded, the encoder emptied and its packets written.
    bool Finish(std::string &error);

private:
    bool Encode(const AVFrame *frame, std::string &error);
    // Gives `frame` a picture buffer of its own from the pool.
    int NewPicture(AVFrame &frame);

    Setup setup_;
    LibavMuxer *muxer_ = nullptr;
    AVCodecContext *encoder_ = nullptr;
    AVStream *stream_ = nullptr;
    AVPacket *packet_ = nullptr;
    AVBufferPool *pool_ = nullptr;  // the pictures' buffers, reused
    std::vector<AVFrame *> frames_;
    std::vector<std::int64_t> durations_;       // of each slot's frame
    std::map<std::int64_t, std::int64_t> due_;  // the durations of frames in the encoder, by time
    std::optional<EncodingThread> thread_;      // last: stopped before the rest goes
};

}  // namespace dovu::host
