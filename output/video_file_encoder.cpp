// SPDX-License-Identifier: BSD-2-Clause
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

// Brings the rate to lowest terms in the int fields libav uses: 90000/3000 becomes 30/1. A
// fraction whose reduced terms still pass INT_MAX becomes the nearest one that fits.
AVRational Rational(Rate rate) {
    int numerator = 0;
    int denominator = 0;
    av_reduce(&numerator, &denominator, static_cast<std::int64_t>(rate.numerator),
              static_cast<std::int64_t>(rate.denominator), INT_MAX);
    return {numerator, denominator};
}

void FreePackets(std::vector<AVPacket *> &packets) {
    for (AVPacket *&packet : packets) av_packet_free(&packet);
    packets.clear();
}

}  // namespace

VideoFileEncoder::~VideoFileEncoder() {
    // The workers' job reaches the frames, encoders and waiting packets through `this`, so it has
    // to be gone before any of them is freed.
    workers_.reset();
    // After a failure, packets may still be waiting for a turn that never came; nothing else owns
    // them.
    for (auto &[sequence, packets] : waiting_) FreePackets(packets);
    for (AVFrame *&frame : frames_) av_frame_free(&frame);
    for (Encoder &encoder : encoders_) avcodec_free_context(&encoder.context);
    // Freed once the last picture an encoder held is back.
    av_buffer_pool_uninit(&pool_);
}

// The result is false in every case, so a caller can return it directly. It reads the muxer's
// path, which is why Open sets `muxer_` before its first check. A `code` of 0 means libav gave no
// reason to add.
bool VideoFileEncoder::Failed(const std::string &what, int code, std::string &error) const {
    error = "cannot encode " + muxer_->path() + ": " + what + (code != 0 ? ": " + LibavErrorText(code) : "");
    return false;
}

bool VideoFileEncoder::Open(LibavMuxer &muxer, Setup setup, std::string &error) {
    setup_ = std::move(setup);
    muxer_ = &muxer;
    const AVCodec *codec = setup_.encoderName != nullptr ? avcodec_find_encoder_by_name(setup_.encoderName)
                                                         : avcodec_find_encoder(setup_.codec);
    if (codec == nullptr) {
        return Failed(std::string("libavcodec has no ") +
                          (setup_.encoderName != nullptr ? setup_.encoderName : avcodec_get_name(setup_.codec)) +
                          " encoder",
                      0, error);
    }
    for (unsigned i = 0; i < std::max(setup_.encoders, 1u); ++i) {
        AVCodecContext *context = avcodec_alloc_context3(codec);
        if (context == nullptr) return Failed("out of memory", 0, error);
        // Listed before it is set up or opened, so that the destructor frees it on every failing
        // return below.
        encoders_.push_back({context});
        context->width = static_cast<int>(setup_.size.width);
        context->height = static_cast<int>(setup_.size.height);
        context->pix_fmt = setup_.format;
        context->time_base = Rational(setup_.timeBase);
        if (setup_.frameRate.known()) context->framerate = Rational(setup_.frameRate);
        context->sample_aspect_ratio = {1, 1};
        context->thread_count = static_cast<int>(setup_.threads);
        // Such containers keep the codec's parameters once, in their header. The flag has to be
        // set before avcodec_open2, which then fills `extradata`.
        if (muxer.context()->oformat->flags & AVFMT_GLOBALHEADER) context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        // Runs after the settings above, so it can override them, and before opening, when they
        // are taken up.
        if (setup_.configure) setup_.configure(*context);
        const int result = avcodec_open2(context, codec, nullptr);
        if (result < 0)
            return Failed(std::string("the ") + codec->name + " encoder refused its settings", result, error);
    }
    const AVCodecContext &first = *encoders_.front().context;
    // Only an opened encoder has its final parameters. The first one describes the stream for all,
    // as they are set up alike.
    stream_ = muxer.AddStream(&first, error);
    if (stream_ == nullptr) return false;
    if (setup_.frameRate.known()) stream_->avg_frame_rate = stream_->r_frame_rate = Rational(setup_.frameRate);
    stream_->sample_aspect_ratio = first.sample_aspect_ratio;
    // Must use the same alignment as NewPicture, or the planes laid out there would not match the
    // buffer. For 720x576 in yuv420p the rows take 768 and 384 bytes, so a picture takes 768 * 576
    // + 2 * 384 * 288 = 663552.
    const int pictureBytes = av_image_get_buffer_size(setup_.format, first.width, first.height, kAlign);
    if (pictureBytes < 0) return Failed("no room for the pictures", pictureBytes, error);
    pool_ = av_buffer_pool_init(static_cast<std::size_t>(pictureBytes), nullptr);
    if (pool_ == nullptr) return Failed("out of memory", 0, error);
    // A picture for each encoder at work, and two being filled.
    const std::size_t slots = encoders_.size() + 2;
    for (std::size_t slot = 0; slot < slots; ++slot) {
        AVFrame *frame = av_frame_alloc();
        if (frame == nullptr) return Failed("out of memory", 0, error);
        frames_.push_back(frame);
        const int result = NewPicture(*frame);
        if (result < 0) return Failed("no room for the pictures", result, error);
    }
    durations_.assign(slots, 0);
    sequences_.assign(slots, 0);
    return true;
}

// Unreferencing resets every field, so format, size and aspect are set again each time. The old
// buffer returns to the pool once no encoder refers to it. Success gives the picture's size in
// bytes, not 0, so callers test for a negative result.
int VideoFileEncoder::NewPicture(AVFrame &frame) {
    av_frame_unref(&frame);
    frame.format = setup_.format;
    frame.width = static_cast<int>(setup_.size.width);
    frame.height = static_cast<int>(setup_.size.height);
    // The stream's square pixels on every picture too: FFV1 codes each
    // frame's own aspect in every slice's header.
    frame.sample_aspect_ratio = encoders_.front().context->sample_aspect_ratio;
    frame.buf[0] = av_buffer_pool_get(pool_);
    if (frame.buf[0] == nullptr) return AVERROR(ENOMEM);
    return av_image_fill_arrays(frame.data, frame.linesize, frame.buf[0]->data, setup_.format, frame.width,
                                frame.height, kAlign);
}

void VideoFileEncoder::Start() {
    // On one core every frame is encoded on the decoding thread.
    const std::size_t workers = UsableCores() > 1 ? encoders_.size() : 0;
    workers_.emplace(frames_.size(), workers, [this](std::size_t slot, std::size_t worker, std::string &error) {
        AVFrame &frame = *frames_[slot];
        if (setup_.prepare && !setup_.prepare(slot, frame, error)) return false;
        {
            // Noted before the frame is sent, since its packet can come out of that very call.
            // Times are the keys: two frames in the encoders with the same pts would share one
            // entry.
            const std::lock_guard<std::mutex> hold(timesLock_);
            due_[frame.pts] = durations_[slot];
        }
        // The remainder keeps the index in range whatever the worker's number: with 4 encoders,
        // worker 5 would take encoder 1.
        return Encode(encoders_[worker % encoders_.size()], &frame, sequences_[slot], error);
    });
}

std::optional<std::size_t> VideoFileEncoder::FreeSlot(std::string &error) {
    const std::optional<std::size_t> slot = workers_->FreeSlot(error);
    if (!slot) return slot;
    // An encoder may still hold the slot's last picture (FFV1 keeps the one
    // before): then the frame gets another buffer from the pool, not a
    // copy of that one.
    const int result = av_frame_is_writable(frames_[*slot]) ? 0 : NewPicture(*frames_[*slot]);
    if (result < 0) {
        Failed("no room for the pictures", result, error);
        return std::nullopt;
    }
    return slot;
}

bool VideoFileEncoder::Submit(std::size_t slot, std::int64_t pts, std::int64_t duration, std::string &error) {
    frames_[slot]->pts = pts;
    durations_[slot] = duration;
    // Numbered on the submitting thread, before the slot is handed over, so the order of calls is
    // the order of writing. The counter has no lock: Submit and Finish belong to one thread.
    sequences_[slot] = submitted_++;
    return workers_->Submit(slot, error);
}

bool VideoFileEncoder::Encode(Encoder &encoder, const AVFrame *frame, std::uint64_t sequence, std::string &error) {
    int result = avcodec_send_frame(encoder.context, frame);
    if (result < 0) return Failed("the encoder refused a picture", result, error);
    std::vector<AVPacket *> packets;
    for (;;) {
        AVPacket *packet = av_packet_alloc();
        if (packet == nullptr) {
            FreePackets(packets);
            return Failed("out of memory", 0, error);
        }
        // Takes everything the encoder has ready, so that it can accept the next frame. EAGAIN
        // means it wants more input, and EOF that it has been emptied; both end the loop normally.
        result = avcodec_receive_packet(encoder.context, packet);
        if (result < 0) {
            av_packet_free(&packet);
            break;
        }
        packets.push_back(packet);
    }
    if (result != AVERROR(EAGAIN) && result != AVERROR_EOF) {
        FreePackets(packets);
        return Failed("the encoder failed", result, error);
    }
    // An empty list is handed on too, as from an encoder that still holds its first frames: a
    // sequence number never entered would hold back all later ones.
    return WriteInTurn(sequence, std::move(packets), error);
}

// The packets of each submission go out in the order of the submissions,
// whichever encoder finishes first.
bool VideoFileEncoder::WriteInTurn(std::uint64_t sequence, std::vector<AVPacket *> packets, std::string &error) {
    const std::lock_guard<std::mutex> hold(writeLock_);
    waiting_[sequence] = std::move(packets);
    // If submission 2 arrives while 1 is due, it stays in the map; when 1 arrives, the loop writes
    // 1, then 2, and leaves 3 due.
    for (auto next = waiting_.find(nextToWrite_); next != waiting_.end(); next = waiting_.find(nextToWrite_)) {
        std::vector<AVPacket *> turn = std::move(next->second);
        waiting_.erase(next);
        ++nextToWrite_;
        bool ok = true;
        for (AVPacket *packet : turn) {
            {
                const std::lock_guard<std::mutex> times(timesLock_);
                // Looked up by time because an encoder may delay or reorder pictures, so a packet
                // can belong to an earlier submission than the one it came out with. Without an
                // entry, the packet keeps the duration the encoder gave it.
                const auto due = due_.find(packet->pts);
                if (due != due_.end()) {
                    packet->duration = due->second;
                    due_.erase(due);
                }
            }
            // After a failure the remaining packets are skipped, not written, but still freed
            // below.
            ok = ok && (!setup_.packetOut || setup_.packetOut(*packet, error)) &&
                 muxer_->Write(packet, stream_->index, encoders_.front().context->time_base, error);
        }
        FreePackets(turn);
        if (!ok) return false;
    }
    return true;
}

bool VideoFileEncoder::Finish(std::string &error) {
    // Every frame must have gone in first, as an encoder takes no more once it is being emptied.
    if (!workers_->Drain(error)) return false;
    for (Encoder &encoder : encoders_) {
        // Emptying counts as a submission, so the last packets follow those of all frames: after
        // 10 frames, two encoders are emptied as 10 and 11.
        if (!Encode(encoder, nullptr, submitted_++, error)) return false;
    }
    return true;
}

}  // namespace dovu::host
