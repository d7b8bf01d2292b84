// SPDX-License-Identifier: BSD-2-Clause
// --to FILE.mp4: a file that phones, browsers and editors play.  H.264 by
// libx264 in yuv420p at a constant rate factor (18 by default, --crf),
// converted from our pictures with BT.601's coefficients into limited range
// and tagged so in the stream; 4:2:0 needs even sizes, so an odd width or
// height is padded by repeating the last column or row.  The index goes at
// the front (faststart), so that playing can start before the file is all
// there.  Every audio track goes in as AAC, ffmpeg's own encoder at 128
// kb/s a channel pair.  With --verify the stream is decoded back and its
// PSNR against our pictures reported.
#include <optional>

#include "output/audio_track_encoder.h"
#include "output/frame_times.h"
#include "output/libav_muxer.h"
#include "output/outputs.h"
#include "output/picture_psnr.h"
#include "output/video_file_encoder.h"

extern "C" {
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace dovu::host {

namespace {

std::uint32_t Even(std::uint32_t size) { return size + (size & 1); }

class Mp4Output final : public Output {
public:
    Mp4Output(std::string path, EncodedFileSettings settings) : path_(std::move(path)), settings_(settings) {}
    ~Mp4Output() override {
        video_.reset();
        sws_freeContext(toYuv_);
    }

    std::vector<std::string> Paths(std::uint32_t, std::uint32_t) const override { return {path_}; }

    bool Start(const OutputStart &start) override {
        SilenceLibavLog();
        replace_ = start.replace;
        times_ = FrameTimesOf(start.movie.video);
        if (times_.rateAssumed) notes_.push_back("the file gives no frame rate; the MP4 says 25 frames a second");
        source_ = {start.width, start.height};
        scaled_ = {start.width * settings_.scale, start.height * settings_.scale};
        coded_ = {Even(scaled_.width), Even(scaled_.height)};
        toYuv_ = sws_getContext(static_cast<int>(coded_.width), static_cast<int>(coded_.height), AV_PIX_FMT_BGR24,
                                static_cast<int>(coded_.width), static_cast<int>(coded_.height), AV_PIX_FMT_YUV420P,
                                SWS_BICUBIC, nullptr, nullptr, nullptr);
        if (toYuv_ == nullptr) return Fail("cannot encode " + path_ + ": libswscale refused the conversion");
        const int *coefficients = sws_getCoefficients(SWS_CS_ITU601);
        sws_setColorspaceDetails(toYuv_, coefficients, 1, coefficients, 0, 0, 1 << 16, 1 << 16);

        std::string error;
        if (!muxer_.Open(path_, "mp4", error)) return Fail(error);
        const bool constant = !times_.rateAssumed && start.movie.video.durations.size() == 1;
        const unsigned crf = settings_.crf;
        video_.emplace();
        const VideoFileEncoder::Setup setup{
            .codec = AV_CODEC_ID_H264,
            .encoderName = "libx264",
            .format = AV_PIX_FMT_YUV420P,
            .size = coded_,
            .timeBase = times_.timeBase,
            .frameRate = constant ? ReducedRate(times_.timeBase.denominator, times_.timeBase.numerator) : Rate{},
            .encoders = 1,
            .threads = settings_.threads,
            .configure =
                [crf](AVCodecContext &encoder) {
                    av_opt_set_int(encoder.priv_data, "crf", crf, 0);
                    encoder.colorspace = AVCOL_SPC_SMPTE170M;
                    encoder.color_range = AVCOL_RANGE_MPEG;
                },
            .prepare = [this](std::size_t slot, AVFrame &frame, std::string &) { return ToYuv(slot, frame); },
            .packetOut = [this](const AVPacket &packet,
                                std::string &error) { return !psnr_ || psnr_->Packet(&packet, error); },
        };
        if (!video_->Open(muxer_, setup, error)) return Fail(error);
        pictures_.resize(video_->slots());
        for (std::vector<std::uint8_t> &picture : pictures_)
            picture.resize(std::size_t{coded_.width} * coded_.height * 3);
        if (settings_.verify) {
            psnr_.emplace();
            if (!psnr_->Open(video_->encoder(), scaled_, error)) return Fail("cannot verify " + path_ + ": " + error);
        }
        sounds_.Open(muxer_, start.bytes, start.movie, AudioCoding::Aac, false, "the MP4", notes_, notice_);
        AVDictionary *options = nullptr;
        av_dict_set(&options, "movflags", "+faststart", 0);
        const bool started = muxer_.Start(&options, error);
        av_dict_free(&options);
        if (!started) return Fail(error);
        video_->Start();
        return true;
    }

    bool Frame(const std::vector<std::uint8_t> &picture, std::uint32_t frameNumber, bool) override {
        if (frameNumber == 0 || frameNumber > times_.frames.size()) return true;
        std::string error;
        const std::optional<std::size_t> slot = video_->FreeSlot(error);
        if (!slot) return Fail(error);
        ScaleToBgr24(picture.data(), source_, settings_.scale, coded_, pictures_[*slot].data(),
                     static_cast<std::ptrdiff_t>(coded_.width) * 3);
        const FrameTime &time = times_.frames[frameNumber - 1];
        const double end = static_cast<double>(time.pts + time.duration) *
                           static_cast<double>(times_.timeBase.numerator) /
                           static_cast<double>(times_.timeBase.denominator);
        if (!sounds_.Until(end, error) || !video_->Submit(*slot, static_cast<std::int64_t>(time.pts),
                                                          static_cast<std::int64_t>(time.duration), error)) {
            return Fail(error);
        }
        return true;
    }

    bool Finish(std::uint32_t) override {
        std::string error;
        if (!video_->Finish(error) || !sounds_.Finish(damage_, error)) return Fail(error);
        std::string line;
        if (psnr_ && !psnr_->Finish(line, error)) return Fail("cannot verify " + path_ + ": " + error);
        if (!muxer_.Finish(replace_, error)) return Fail(error);
        if (psnr_) verification_ = {true, true, line};
        return true;
    }

private:
    // On the encoding thread: the slot's picture into the encoder's frame.
    bool ToYuv(std::size_t slot, AVFrame &frame) {
        const std::uint8_t *planes[1] = {pictures_[slot].data()};
        const int strides[1] = {static_cast<int>(coded_.width * 3)};
        sws_scale(toYuv_, planes, strides, 0, static_cast<int>(coded_.height), frame.data, frame.linesize);
        if (psnr_) psnr_->Expect(frame.pts, pictures_[slot].data(), strides[0]);
        return true;
    }

    std::string path_;
    EncodedFileSettings settings_;
    bool replace_ = false;
    TrackFrameTimes times_;
    PictureSize source_{};
    PictureSize scaled_{};
    PictureSize coded_{};
    std::vector<std::vector<std::uint8_t>> pictures_;  // each slot's picture, BGR24 at the coded size
    SwsContext *toYuv_ = nullptr;
    std::optional<PicturePsnr> psnr_;
    LibavMuxer muxer_;
    FileSounds sounds_;
    std::optional<VideoFileEncoder> video_;  // after the muxer: it goes first
};

}  // namespace

std::unique_ptr<Output> MakeMp4Output(std::string path, EncodedFileSettings settings) {
    return std::make_unique<Mp4Output>(std::move(path), settings);
}

}  // namespace dovu::host
