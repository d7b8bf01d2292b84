// SPDX-License-Identifier: BSD-2-Clause
#include "bench/libav_decoder.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include "bench/pass_timer.h"

namespace dovu::bench {
namespace {

// av_strerror fills the buffer even for a code it does not know, with a generic text, so its
// result is not checked.
std::string AvErrorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

}  // namespace

// The libav free functions accept null, so a clip whose Load stopped partway is released here too,
// along with the packets it had kept.
LibavClip::~LibavClip() {
    sws_freeContext(scaler_);
    av_frame_free(&frame_);
    avcodec_free_context(&context_);
    for (AVPacket *&packet : packets_) av_packet_free(&packet);
}

// Opens the container, sets up the decoder, copies the packets out and decodes them once. Call it
// once per object: packets are appended to packets_, and context_ and frame_ are overwritten
// without being freed. On failure error holds the reason and the clip must not be decoded.
bool LibavClip::Load(const std::string &path, std::string &error) {
    AVFormatContext *format = nullptr;
    // A failed open frees the format context itself, so only the later failures have to close it.
    if (const int code = avformat_open_input(&format, path.c_str(), nullptr, nullptr); code < 0) {
        error = "libavformat cannot open it: " + AvErrorText(code);
        return false;
    }
    if (const int code = avformat_find_stream_info(format, nullptr); code < 0) {
        avformat_close_input(&format);
        error = "libavformat cannot read its streams: " + AvErrorText(code);
        return false;
    }
    const AVCodec *codec = nullptr;
    const int index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (index < 0 || codec == nullptr) {
        avformat_close_input(&format);
        error = index < 0 ? "libavformat finds no video stream" : "libavcodec has no decoder for the stream";
        return false;
    }
    if (!OpenDecoder(format->streams[index]->codecpar, codec, error)) {
        avformat_close_input(&format);
        return false;
    }
    ReadPackets(format, index);
    // The input can be closed before the trial decode: the kept packets own their data, the
    // context holds its own copy of the parameters, and codec points to a static descriptor.
    avformat_close_input(&format);
    return LearnOutputFormat(codec, error);
}

// One decoding thread, as ours decodes on one.
bool LibavClip::OpenDecoder(const AVCodecParameters *parameters, const AVCodec *codec, std::string &error) {
    codecId_ = parameters->codec_id;
    width_ = parameters->width;
    height_ = parameters->height;
    context_ = avcodec_alloc_context3(codec);
    frame_ = av_frame_alloc();
    if (context_ == nullptr || frame_ == nullptr || avcodec_parameters_to_context(context_, parameters) < 0) {
        error = "libavcodec cannot set up a decoder (out of memory)";
        return false;
    }
    // The thread count takes effect only when set before avcodec_open2.
    context_->thread_count = 1;
    if (const int code = avcodec_open2(context_, codec, nullptr); code < 0) {
        error = std::string("libavcodec's ") + codec->name + " decoder refuses the stream: " + AvErrorText(code);
        return false;
    }
    return true;
}

// The stream's packets, kept in memory so that no pass reads the file.
void LibavClip::ReadPackets(AVFormatContext *format, int index) {
    AVPacket *packet = av_packet_alloc();
    while (packet != nullptr && av_read_frame(format, packet) >= 0) {
        // Empty packets (dropped frames) would read as the end of the
        // stream to the decoder.
        if (packet->stream_index == index && packet->size > 0) {
            AVPacket *kept = av_packet_alloc();
            if (kept == nullptr) break;
            // Moves the data reference without copying the bytes and leaves packet blank, ready
            // for the next read.
            av_packet_move_ref(kept, packet);
            packets_.push_back(kept);
        }
        // Frees the packets not kept, such as audio; after a move there is nothing left to free.
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
}

// One untimed decode of the clip, to learn the output format; then the
// conversion to BGR24 is set up.
bool LibavClip::LearnOutputFormat(const AVCodec *codec, std::string &error) {
    for (const AVPacket *kept : packets_) {
        if (avcodec_send_packet(context_, kept) != 0) continue;
        while (avcodec_receive_frame(context_, frame_) == 0) {
            // The first frame decides the format and size, replacing the container's figures;
            // later frames are decoded but not compared with it.
            if (nativeFormat_ == AV_PIX_FMT_NONE) {
                nativeFormat_ = static_cast<AVPixelFormat>(frame_->format);
                width_ = frame_->width;
                height_ = frame_->height;
            }
            av_frame_unref(frame_);
        }
    }
    if (nativeFormat_ == AV_PIX_FMT_NONE) {
        error = std::string("libavcodec's ") + codec->name + " decoder gives no frame of the stream";
        return false;
    }
    // Source and destination sizes are equal, so only the pixel format changes.
    scaler_ = sws_getContext(width_, height_, nativeFormat_, width_, height_, AV_PIX_FMT_BGR24, SWS_POINT, nullptr,
                             nullptr, nullptr);
    if (scaler_ == nullptr) {
        error = "libswscale cannot convert " + nativeFormat() + " to bgr24";
        return false;
    }
    // Rows are packed without padding: 320x240 takes 320 * 240 * 3 = 230400 bytes, with a stride
    // of 960.
    bgr24_.assign(static_cast<std::size_t>(width_) * height_ * 3, 0);
    return true;
}

// Gives "unknown" while no frame has set the format, since libavutil has no name for
// AV_PIX_FMT_NONE.
std::string LibavClip::nativeFormat() const {
    const char *name = av_get_pix_fmt_name(nativeFormat_);
    return name ? name : "unknown";
}

// Returns the frames received over all repeats together, so 3 repeats of a clip giving 100 frames
// return 300. Needs a successful Load, which sets up the scaler and the BGR24 buffer.
std::uint64_t LibavClip::DecodeClip(std::uint64_t repeats, bool toBgr24) {
    std::uint64_t frames = 0;
    std::uint8_t *const planes[4] = {bgr24_.data(), nullptr, nullptr, nullptr};
    const int strides[4] = {width_ * 3, 0, 0, 0};
    for (std::uint64_t i = 0; i < repeats; ++i) {
        // Drops the state left by the previous repeat or the trial decode, so that each repeat
        // starts afresh at the first packet.
        avcodec_flush_buffers(context_);
        for (const AVPacket *packet : packets_) {
            // A packet the decoder refuses is passed over and adds nothing to the count.
            if (avcodec_send_packet(context_, packet) != 0) continue;
            while (avcodec_receive_frame(context_, frame_) == 0) {
                ++frames;
                if (toBgr24) {
                    sws_scale(scaler_, frame_->data, frame_->linesize, 0, frame_->height, planes, strides);
                }
                // Must come before the unref, which clears the frame's data pointers.
                KeepMemory(frame_->data[0]);
                av_frame_unref(frame_);
            }
        }
    }
    KeepMemory(bgr24_.data());
    return frames;
}

}  // namespace dovu::bench
