// SPDX-License-Identifier: BSD-2-Clause
#include "output/picture_psnr.h"

#include <cmath>
#include <cstring>

#include "media/play_messages.h"
#include "output/libav_muxer.h"

namespace dovu::host {

namespace {

// Decodes an encoded stream back and measures how far its pictures are from those that went in.
// Open must succeed first. Expect then queues a copy of each source picture under its pts, and
// Packet feeds the decoder and has Receive drain it, each decoded frame going to Compare, which
// finds its source by pts and adds to the running totals. A picture must be queued before the
// packet that completes its frame, in rising pts, or it is not counted. Finish empties the decoder
// and turns the totals into one line of text.
double Psnr(double meanSquaredError) { return 10 * std::log10(255.0 * 255.0 / meanSquaredError); }

std::string Decibels(double squaredErrorPerByte) {
    if (squaredErrorPerByte == 0) return "inf";
    char text[32];
    std::snprintf(text, sizeof text, "%.2f dB", Psnr(squaredErrorPerByte));
    return text;
}

}  // namespace

// The three free functions accept null, so this also serves an object never opened or one whose
// Open failed halfway.
PicturePsnr::~PicturePsnr() {
    sws_freeContext(toBgr24_);
    av_frame_free(&frame_);
    avcodec_free_context(&decoder_);
}

bool PicturePsnr::Open(const AVCodecContext &encoder, PictureSize compared, std::string &error) {
    compared_ = compared;
    const AVCodec *codec = avcodec_find_decoder(encoder.codec_id);
    decoder_ = codec != nullptr ? avcodec_alloc_context3(codec) : nullptr;
    frame_ = av_frame_alloc();
    if (decoder_ == nullptr || frame_ == nullptr) {
        error = "libavcodec has no decoder for the stream";
        return false;
    }
    decoder_->width = encoder.width;
    decoder_->height = encoder.height;
    decoder_->time_base = encoder.time_base;
    decoder_->pkt_timebase = encoder.time_base;
    if (encoder.extradata_size > 0) {
        // libavcodec requires zeroed padding after extradata, as its readers may run past the end.
        // The block must come from av_malloc's family because avcodec_free_context frees it, and
        // it must be set before avcodec_open2.
        decoder_->extradata =
            static_cast<std::uint8_t *>(av_mallocz(encoder.extradata_size + AV_INPUT_BUFFER_PADDING_SIZE));
        std::memcpy(decoder_->extradata, encoder.extradata, encoder.extradata_size);
        decoder_->extradata_size = encoder.extradata_size;
    }
    decoder_->thread_count = 1;
    const int result = avcodec_open2(decoder_, codec, nullptr);
    if (result < 0) {
        error = "cannot decode the stream: " + LibavErrorText(result);
        return false;
    }
    return true;
}

// Rows are copied one by one to drop the stride's padding, and the caller may reuse its buffer
// afterwards.
void PicturePsnr::Expect(std::int64_t pts, const std::uint8_t *picture, std::ptrdiff_t stride) {
    Expected expected{pts, std::vector<std::uint8_t>(std::size_t{compared_.width} * compared_.height * 3)};
    const std::size_t row = std::size_t{compared_.width} * 3;
    for (std::uint32_t y = 0; y < compared_.height; ++y) {
        std::memcpy(expected.picture.data() + y * row, picture + y * stride, row);
    }
    expected_.push_back(std::move(expected));
}

// A null packet starts the flush. Receive drains the decoder after each packet, so it has room for
// the next one, and a send that asks to wait counts as a failure.
bool PicturePsnr::Packet(const AVPacket *packet, std::string &error) {
    const int result = avcodec_send_packet(decoder_, packet);
    if (result < 0 && result != AVERROR_EOF) {
        error = "cannot decode the stream back: " + LibavErrorText(result);
        return false;
    }
    return Receive(error);
}

bool PicturePsnr::Receive(std::string &error) {
    int result;
    while ((result = avcodec_receive_frame(decoder_, frame_)) >= 0) {
        Compare(*frame_);
        av_frame_unref(frame_);
    }
    // EAGAIN means that the decoder wants another packet and EOF that it is emptied; both are the
    // normal ends of the loop.
    if (result != AVERROR(EAGAIN) && result != AVERROR_EOF) {
        error = "cannot decode the stream back: " + LibavErrorText(result);
        return false;
    }
    return true;
}

// Relies on frames coming out in rising pts. With 0, 1 and 2 queued and frame 1 decoded, 0 is
// dropped uncounted and 1 is compared; a frame with no queued picture is ignored.
void PicturePsnr::Compare(const AVFrame &frame) {
    while (!expected_.empty() && expected_.front().pts < frame.pts) expected_.pop_front();
    if (expected_.empty() || expected_.front().pts != frame.pts) return;
    // Made once, from the first frame matched, along with decoded_; later frames are taken to have
    // the same size and format.
    if (toBgr24_ == nullptr) {
        toBgr24_ = sws_getContext(frame.width, frame.height, static_cast<AVPixelFormat>(frame.format), frame.width,
                                  frame.height, AV_PIX_FMT_BGR24, SWS_BICUBIC, nullptr, nullptr, nullptr);
        if (toBgr24_ == nullptr) return;
        // The stream is tagged BT.601, limited range: converted back so.
        const int *coefficients = sws_getCoefficients(SWS_CS_ITU601);
        // The 0 marks the source as limited range and the 1 the target as full range; brightness
        // is unchanged, and contrast and saturation are 1.0 in 16.16 fixed point.
        sws_setColorspaceDetails(toBgr24_, coefficients, 0, coefficients, 1, 0, 1 << 16, 1 << 16);
        decoded_.resize(std::size_t(frame.width) * frame.height * 3);
    }
    std::uint8_t *planes[1] = {decoded_.data()};
    const int strides[1] = {frame.width * 3};
    sws_scale(toBgr24_, frame.data, frame.linesize, 0, frame.height, planes, strides);
    const std::vector<std::uint8_t> &ours = expected_.front().picture;
    const std::size_t row = std::size_t{compared_.width} * 3;
    std::uint64_t sum = 0;
    for (std::uint32_t y = 0; y < compared_.height; ++y) {
        // Decoded rows are as wide as the coded picture and ours only as compared_, so each has
        // its own step. At 853 compared of 854 coded pixels these are 2562 and 2559 bytes, and the
        // extra column is left out.
        const std::uint8_t *theirs = decoded_.data() + std::size_t{y} * strides[0];
        const std::uint8_t *mine = ours.data() + y * row;
        for (std::size_t x = 0; x < row; ++x) {
            const int difference = int{theirs[x]} - int{mine[x]};
            // A square is at most 65025, so 32 bits could overflow after some 66000 bytes; hence
            // the 64-bit sum.
            sum += static_cast<std::uint64_t>(difference * difference);
        }
    }
    const double perByte = static_cast<double>(sum) / static_cast<double>(ours.size());
    expected_.pop_front();
    const double psnr = perByte == 0 ? INFINITY : Psnr(perByte);
    // lowest_ starts at 0, below any usual result, so the first frame sets it outright. An
    // identical picture counts as infinity and never lowers it.
    lowest_ = frames_ == 0 ? psnr : std::min(lowest_, psnr);
    squaredErrors_ += static_cast<double>(sum);
    ++frames_;
}

bool PicturePsnr::Finish(std::string &line, std::string &error) {
    if (!Packet(nullptr, error)) return false;
    const double comparedBytes = double(compared_.width) * compared_.height * 3;
    // The errors are averaged before the logarithm, not the decibels: two frames with 1 and 3 per
    // byte give 2, or 45.12 dB, where averaging their decibels would give 45.75.
    const double meanPerByte = frames_ == 0 ? 0 : squaredErrors_ / (double(frames_) * comparedBytes);
    char lowest[32];
    if (std::isinf(lowest_)) {
        std::snprintf(lowest, sizeof lowest, "inf");
    } else {
        std::snprintf(lowest, sizeof lowest, "%.2f dB", lowest_);
    }
    line = "PSNR against our pictures over " + FrameCountText(frames_) + ": min " + lowest + ", mean " +
           Decibels(meanPerByte);
    return true;
}

}  // namespace dovu::host
