// SPDX-License-Identifier: BSD-2-Clause
// libavcodec's side of a benchmark: the first video stream's packets read
// with libavformat into memory (side data kept: the AVI demuxer puts
// palettes there), decoded by libavcodec's decoder for the codec with one
// thread, and optionally converted to BGR24, the picture our modules write.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

struct AVFormatContext;
struct SwsContext;

namespace dovu::bench {

class LibavClip {
public:
    LibavClip() = default;
    ~LibavClip();
    LibavClip(const LibavClip &) = delete;
    LibavClip &operator=(const LibavClip &) = delete;

    // Reads `path`, opens the decoder, decodes the clip once (untimed) to
    // learn its output format and makes the BGR24 conversion.  On failure
    // gives false and a one-line reason.
    bool Load(const std::string &path, std::string &error);

    AVCodecID codecId() const { return codecId_; }
    int width() const { return width_; }
    int height() const { return height_; }
    // libavcodec's own output format, e.g. "pal8".
    std::string nativeFormat() const;

    // Decodes every packet `repeats` times, flushing the decoder before
    // each repeat; with `toBgr24`, every frame received is also converted
    // into one reused BGR24 buffer.  Gives the frames received.
    std::uint64_t DecodeClip(std::uint64_t repeats, bool toBgr24);

private:
    bool OpenDecoder(const AVCodecParameters *parameters, const AVCodec *codec, std::string &error);
    void ReadPackets(AVFormatContext *format, int index);
    bool LearnOutputFormat(const AVCodec *codec, std::string &error);

    AVCodecID codecId_ = AV_CODEC_ID_NONE;
    int width_ = 0;
    int height_ = 0;
    AVPixelFormat nativeFormat_ = AV_PIX_FMT_NONE;
    std::vector<AVPacket *> packets_;
    AVCodecContext *context_ = nullptr;
    AVFrame *frame_ = nullptr;
    SwsContext *scaler_ = nullptr;
    std::vector<std::uint8_t> bgr24_;
};

}  // namespace dovu::bench
