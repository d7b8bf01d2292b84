#include "output/video_file_encoder.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/mathematics.h>
}

#include <climits>

namespace dovu::host {

namespace {

// Rows aligned as libavcodec's own frames are, for its SIMD code.
constexpr int kAlign = 64;

AVRational Rational(Rate rate) {
    int numerator = 0;
    int denominator = 0;
    av_reduce(&numerator, &denominator, static_cast<std::int64_t>(rate.numerator),
              static_cast<std::int64_t>(rate.denominator), INT_MAX);
    return {numerator, denominator};
}

}  // namespace

VideoFileEncoder::~VideoFileEncoder() {
    thread_.reset();
    for (AVFrame *&frame : frames_) av_frame_free(&frame);
    av_packet_free(&packet_);
    avcodec_free_context(&encoder_);
    // Freed once the last picture the encoder held is back.
    av_buffer_pool_uninit(&pool_);
}

bool VideoFileEncoder::Open(LibavMuxer &muxer, Setup setup, std::string &error) {
    setup_ = std::move(setup);
    muxer_ = &muxer;
    const auto failed = [&](const std::string &what, int code) {
        error = "cannot encode " + muxer.path() + ": " + what + (code != 0 ? ": " + LibavErrorText(code) : "");
        return false;
    };
    const AVCodec *codec = setup_.encoderName != nullptr ? avcodec_find_encoder_by_name(setup_.encoderName)
                                                         : avcodec_find_encoder(setup_.codec);
    if (codec == nullptr) {
        return failed(std::string("libavcodec has no ") +
                          (setup_.encoderName != nullptr ? setup_.encoderName : avcodec_get_name(setup_.codec)) +
                          " encoder",
                      0);
    }
    encoder_ = avcodec_alloc_context3(codec);
    packet_ = av_packet_alloc();
    if (encoder_ == nullptr || packet_ == nullptr) return failed("out of memory", 0);
    encoder_->width = static_cast<int>(setup_.size.width);
    encoder_->height = static_cast<int>(setup_.size.height);
    encoder_->pix_fmt = setup_.format;
    encoder_->time_base = Rational(setup_.timeBase);
    if (setup_.frameRate.known()) encoder_->framerate = Rational(setup_.frameRate);
    encoder_->sample_aspect_ratio = {1, 1};
    encoder_->thread_count = static_cast<int>(setup_.threads);
    if (muxer.context()->oformat->flags & AVFMT_GLOBALHEADER) encoder_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (setup_.configure) setup_.configure(*encoder_);
    int result = avcodec_open2(encoder_, codec, nullptr);
    if (result < 0) return failed(std::string("the ") + codec->name + " encoder refused its settings", result);
    stream_ = muxer.AddStream(encoder_, error);
    if (stream_ == nullptr) return false;
    if (setup_.frameRate.known()) stream_->avg_frame_rate = stream_->r_frame_rate = Rational(setup_.frameRate);
    stream_->sample_aspect_ratio = encoder_->sample_aspect_ratio;
    const int pictureBytes = av_image_get_buffer_size(setup_.format, encoder_->width, encoder_->height, kAlign);
    if (pictureBytes < 0) return failed("no room for the pictures", pictureBytes);
    pool_ = av_buffer_pool_init(static_cast<std::size_t>(pictureBytes), nullptr);
    if (pool_ == nullptr) return failed("out of memory", 0);
    for (std::size_t slot = 0; slot < setup_.slots; ++slot) {
        AVFrame *frame = av_frame_alloc();
        if (frame == nullptr) return failed("out of memory", 0);
        frames_.push_back(frame);
        result = NewPicture(*frame);
        if (result < 0) return failed("no room for the pictures", result);
    }
    durations_.assign(setup_.slots, 0);
    return true;
}

int VideoFileEncoder::NewPicture(AVFrame &frame) {
    av_frame_unref(&frame);
    frame.format = setup_.format;
    frame.width = encoder_->width;
    frame.height = encoder_->height;
    frame.buf[0] = av_buffer_pool_get(pool_);
    if (frame.buf[0] == nullptr) return AVERROR(ENOMEM);
    return av_image_fill_arrays(frame.data, frame.linesize, frame.buf[0]->data, setup_.format, frame.width,
                                frame.height, kAlign);
}

void VideoFileEncoder::Start() {
    thread_.emplace(
        setup_.slots,
        [this](std::size_t slot, std::string &error) {
            AVFrame &frame = *frames_[slot];
            if (setup_.prepare && !setup_.prepare(slot, frame, error)) return false;
            due_[frame.pts] = durations_[slot];
            return Encode(&frame, error);
        },
        setup_.threads != 1 && UsableCores() > 1);
}

std::optional<std::size_t> VideoFileEncoder::FreeSlot(std::string &error) {
    const std::optional<std::size_t> slot = thread_->FreeSlot(error);
    if (!slot) return slot;
    // The encoder may still hold the slot's last picture (FFV1 keeps the
    // one before): then the frame gets another buffer from the pool, not a
    // copy of that one.
    const int result = av_frame_is_writable(frames_[*slot]) ? 0 : NewPicture(*frames_[*slot]);
    if (result < 0) {
        error = "cannot encode " + muxer_->path() + ": " + LibavErrorText(result);
        return std::nullopt;
    }
    return slot;
}

bool VideoFileEncoder::Submit(std::size_t slot, std::int64_t pts, std::int64_t duration, std::string &error) {
    frames_[slot]->pts = pts;
    durations_[slot] = duration;
    return thread_->Submit(slot, error);
}

bool VideoFileEncoder::Encode(const AVFrame *frame, std::string &error) {
    int result = avcodec_send_frame(encoder_, frame);
    if (result < 0) {
        error = "cannot encode " + muxer_->path() + ": " + LibavErrorText(result);
        return false;
    }
    while ((result = avcodec_receive_packet(encoder_, packet_)) >= 0) {
        const auto due = due_.find(packet_->pts);
        if (due != due_.end()) {
            packet_->duration = due->second;
            due_.erase(due);
        }
        if (setup_.packetOut && !setup_.packetOut(*packet_, error)) return false;
        if (!muxer_->Write(packet_, stream_->index, encoder_->time_base, error)) return false;
    }
    if (result != AVERROR(EAGAIN) && result != AVERROR_EOF) {
        error = "cannot encode " + muxer_->path() + ": " + LibavErrorText(result);
        return false;
    }
    return true;
}

bool VideoFileEncoder::Finish(std::string &error) {
    if (!thread_->Drain(error)) return false;
    return Encode(nullptr, error);
}

}  // namespace dovu::host
