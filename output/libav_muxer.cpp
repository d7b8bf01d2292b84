// SPDX-License-Identifier: BSD-2-Clause
#include "output/libav_muxer.h"

extern "C" {
#include <libavutil/log.h>
}

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "output/hidden_name.h"
#include "output/output_files.h"

namespace dovu::host {

std::string LibavErrorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

void SilenceLibavLog() { av_log_set_level(AV_LOG_QUIET); }

LibavMuxer::~LibavMuxer() { Discard(); }

void LibavMuxer::Discard() {
    if (context_ != nullptr) {
        avio_closep(&context_->pb);
        avformat_free_context(context_);
        context_ = nullptr;
    }
    temporary_.Discard();
}

bool LibavMuxer::Failed(int code, std::string &error) const {
    error = "cannot write " + path_ + ": " + LibavErrorText(code);
    return false;
}

bool LibavMuxer::Open(const std::string &path, const char *format, std::string &error) {
    path_ = path;
    // Named, since libavformat opens it again by name (MP4's faststart reads
    // it back to move the index), and registered, so that an interruption
    // removes it.
    if (!temporary_.Create(path, TemporaryNaming::Named)) {
        error = "cannot write in " + FolderOf(path) + ": " + std::strerror(errno);
        return false;
    }
    close(temporary_.ReleaseDescriptor());
    // "file:" so that a name with a colon is never taken for a protocol.
    const std::string url = "file:" + temporary_.name();
    int result = avformat_alloc_output_context2(&context_, nullptr, format, url.c_str());
    if (result < 0) return Failed(result, error);
    result = avio_open(&context_->pb, url.c_str(), AVIO_FLAG_WRITE);
    if (result < 0) return Failed(result, error);
    // A stream that ends early (sound shorter than the pictures) holds the
    // others back at most this long, and the packets held with it.
    context_->max_interleave_delta = 2 * AV_TIME_BASE;
    return true;
}

AVStream *LibavMuxer::AddStream(const AVCodecContext *encoder, std::string &error) {
    AVStream *stream = avformat_new_stream(context_, nullptr);
    if (stream == nullptr) {
        Failed(AVERROR(ENOMEM), error);
        return nullptr;
    }
    const int result = avcodec_parameters_from_context(stream->codecpar, encoder);
    if (result < 0) {
        Failed(result, error);
        return nullptr;
    }
    stream->time_base = encoder->time_base;
    return stream;
}

bool LibavMuxer::Start(AVDictionary **options, std::string &error) {
    const int result = avformat_write_header(context_, options);
    return result >= 0 || Failed(result, error);
}

bool LibavMuxer::Write(AVPacket *packet, int stream, AVRational timeBase, std::string &error) {
    const std::lock_guard<std::mutex> hold(writing_);
    packet->stream_index = stream;
    av_packet_rescale_ts(packet, timeBase, context_->streams[stream]->time_base);
    const int result = av_interleaved_write_frame(context_, packet);
    return result >= 0 || Failed(result, error);
}

bool LibavMuxer::Finish(bool replace, std::string &error) {
    int result = av_write_trailer(context_);
    if (result < 0) return Failed(result, error);
    result = avio_closep(&context_->pb);
    if (result < 0) return Failed(result, error);
    avformat_free_context(context_);
    context_ = nullptr;
    return MoveIntoPlace(temporary_, path_, replace, error, OutputKind::Other);
}

}  // namespace dovu::host
