// SPDX-License-Identifier: BSD-2-Clause
// --verify for a shared file: the H.264 stream decoded as it is written
// (the same packets the file holds), each picture converted back to BGR24
// and compared with ours, as PSNR over the three channels: the lowest of
// any frame and the mean (of the mean squared error over all frames, as
// ffmpeg's psnr filter gives its average).
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libswscale/swscale.h>
}

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "output/picture_scaling.h"

namespace dovu::host {

class PicturePsnr {
public:
    PicturePsnr() = default;
    ~PicturePsnr();
    PicturePsnr(const PicturePsnr &) = delete;
    PicturePsnr &operator=(const PicturePsnr &) = delete;

    // A decoder for what `encoder` codes; the pictures compared are the
    // first `compared` pixels of each way of the coded ones.
    bool Open(const AVCodecContext &encoder, PictureSize compared, std::string &error);
    // Our picture of the frame at `pts`: BGR24 rows of `stride` bytes.
    void Expect(std::int64_t pts, const std::uint8_t *picture, std::ptrdiff_t stride);
    // A packet of the stream; the pictures it completes are compared.
    bool Packet(const AVPacket *packet, std::string &error);
    // The decoder emptied; the result's line.
    bool Finish(std::string &line, std::string &error);

private:
    bool Receive(std::string &error);
    void Compare(const AVFrame &frame);

    AVCodecContext *decoder_ = nullptr;
    AVFrame *frame_ = nullptr;
    SwsContext *toBgr24_ = nullptr;
    PictureSize compared_{};
    std::vector<std::uint8_t> decoded_;  // the last picture decoded, as BGR24
    struct Expected {
        std::int64_t pts;
        std::vector<std::uint8_t> picture;  // compared_ pixels, rows unpadded
    };
    std::deque<Expected> expected_;
    std::uint32_t frames_ = 0;
    double lowest_ = 0;
    double squaredErrors_ = 0;  // summed over every byte compared
};

}  // namespace dovu::host
