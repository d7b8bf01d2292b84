#include "output/master_verification.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
}

#include <openssl/evp.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>

#include "media/play_messages.h"
#include "output/encoding_workers.h"
#include "output/libav_muxer.h"

namespace dovu::host {

PictureDigest Bgr0Digest(const AVFrame &frame) {
    const std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX *)> md5(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!md5 || EVP_DigestInit_ex(md5.get(), EVP_md5(), nullptr) != 1) {
        throw std::runtime_error("libcrypto could not compute an MD5");
    }
    std::vector<std::uint8_t> row(std::size_t(frame.width) * 3);
    for (int y = 0; y < frame.height; ++y) {
        const std::uint8_t *pixel = frame.data[0] + std::ptrdiff_t{y} * frame.linesize[0];
        std::uint8_t *out = row.data();
        for (int x = 0; x < frame.width; ++x, pixel += 4, out += 3) {
            out[0] = pixel[0];
            out[1] = pixel[1];
            out[2] = pixel[2];
        }
        EVP_DigestUpdate(md5.get(), row.data(), row.size());
    }
    PictureDigest digest{};
    unsigned int length = 0;
    EVP_DigestFinal_ex(md5.get(), digest.data(), &length);
    return digest;
}

namespace {

// Decoders at most, side by side.
constexpr unsigned kMostDecoders = 16;

// The decoding of one file.  Every frame of a master is a key frame, so the
// packets are shared out among decoders side by side, one a core, each
// decoding whole frames; each frame is compared as it comes, and the first
// that differs (in the file's order) is the one told.
class MasterCheck {
public:
    MasterCheck(const std::string &path, const std::vector<PictureDigest> &frames) : path_(path), frames_(frames) {}
    ~MasterCheck() {
        workers_.reset();
        for (Slot &slot : slots_) av_packet_free(&slot.packet);
        for (Decoder &decoder : decoders_) {
            av_frame_free(&decoder.frame);
            avcodec_free_context(&decoder.context);
        }
        avformat_close_input(&input_);
        av_packet_free(&packet_);
    }

    VerificationResult Run() {
        if (!Open()) return Result();
        std::string error;
        for (;;) {
            const int read = av_read_frame(input_, packet_);
            if (read == AVERROR_EOF) break;
            if (read < 0) {
                Differs(packets_, "cannot be read after " + FrameCountText(packets_) + ": " + LibavErrorText(read));
                break;
            }
            if (packet_->stream_index != stream_) {
                av_packet_unref(packet_);
                continue;
            }
            const std::optional<std::size_t> slot = workers_->FreeSlot(error);
            if (!slot) break;
            av_packet_move_ref(slots_[*slot].packet, packet_);
            slots_[*slot].index = packets_++;
            if (!workers_->Submit(*slot, error)) break;
        }
        workers_->Drain(error);
        for (Decoder &decoder : decoders_) Decode(decoder, nullptr, 0);
        if (!first_ && decoded_ != frames_.size()) {
            Differs(packets_, "holds " + FrameCountText(decoded_) + ", not " + std::to_string(frames_.size()));
        }
        return Result();
    }

private:
    struct Decoder {
        AVCodecContext *context = nullptr;
        AVFrame *frame = nullptr;
    };
    struct Slot {
        AVPacket *packet = nullptr;
        std::uint32_t index = 0;  // of the frame, from 0 in the file's order
    };
    struct Difference {
        std::uint32_t at;  // the frame it is found at, for the order of the tale
        std::string what;
    };

    bool Open() {
        packet_ = av_packet_alloc();
        const std::string url = "file:" + path_;
        int result = avformat_open_input(&input_, url.c_str(), nullptr, nullptr);
        if (result < 0) return Failed("cannot be read: " + LibavErrorText(result));
        stream_ = av_find_best_stream(input_, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (stream_ < 0) return Failed("holds no video stream");
        const AVCodecParameters *parameters = input_->streams[stream_]->codecpar;
        const AVCodec *codec = avcodec_find_decoder(parameters->codec_id);
        if (codec == nullptr) return Failed("holds video that libavcodec cannot decode");
        const unsigned count = std::clamp(UsableCores(), 1u, kMostDecoders);
        for (unsigned i = 0; i < count; ++i) {
            Decoder decoder{avcodec_alloc_context3(codec), av_frame_alloc()};
            decoders_.push_back(decoder);
            if (decoder.context == nullptr || decoder.frame == nullptr)
                return Failed("cannot be decoded: out of memory");
            avcodec_parameters_to_context(decoder.context, parameters);
            decoder.context->thread_count = 1;
            result = avcodec_open2(decoder.context, codec, nullptr);
            if (result < 0) return Failed("cannot be decoded: " + LibavErrorText(result));
        }
        slots_.resize(decoders_.size() + 2);
        for (Slot &slot : slots_) {
            slot.packet = av_packet_alloc();
            if (slot.packet == nullptr) return Failed("cannot be decoded: out of memory");
        }
        workers_.emplace(slots_.size(), UsableCores() > 1 ? decoders_.size() : 0,
                         [this](std::size_t slot, std::size_t worker, std::string &) {
                             Decode(decoders_[worker % decoders_.size()], slots_[slot].packet, slots_[slot].index);
                             av_packet_unref(slots_[slot].packet);
                             return true;
                         });
        return true;
    }

    // One packet (none: the decoder's last frames), frame `index`; each
    // frame that comes out compared with ours.
    void Decode(Decoder &decoder, const AVPacket *packet, std::uint32_t index) {
        const int sent = avcodec_send_packet(decoder.context, packet);
        if (sent < 0 && sent != AVERROR_EOF) {
            Differs(index, "frame " + std::to_string(index + 1) + " cannot be decoded: " + LibavErrorText(sent));
            return;
        }
        for (;;) {
            const int received = avcodec_receive_frame(decoder.context, decoder.frame);
            if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) return;
            if (received < 0) {
                Differs(index,
                        "frame " + std::to_string(index + 1) + " cannot be decoded: " + LibavErrorText(received));
                return;
            }
            Compare(*decoder.frame, index);
            av_frame_unref(decoder.frame);
        }
    }

    void Compare(const AVFrame &frame, std::uint32_t index) {
        {
            const std::lock_guard<std::mutex> hold(lock_);
            ++decoded_;
        }
        if (frame.format != AV_PIX_FMT_BGR0) {
            const char *name = av_get_pix_fmt_name(static_cast<AVPixelFormat>(frame.format));
            Differs(index, "decodes as " + std::string(name != nullptr ? name : "an unknown format") + ", not bgr0");
            return;
        }
        if (index >= frames_.size()) {
            Differs(index, "holds more than " + FrameCountText(static_cast<std::uint32_t>(frames_.size())));
            return;
        }
        if (Bgr0Digest(frame) != frames_[index]) {
            Differs(index, "frame " + std::to_string(index + 1) + " differs from the picture that went in");
        }
    }

    bool Failed(const std::string &what) {
        Differs(0, what);
        return false;
    }
    // Keeps the difference found at the earliest frame.
    void Differs(std::uint32_t at, const std::string &what) {
        const std::lock_guard<std::mutex> hold(lock_);
        if (!first_ || at < first_->at) first_ = Difference{at, what};
    }
    VerificationResult Result() const {
        if (first_) return {false, "verification failed: " + path_ + " " + first_->what};
        return {true, "verified: " + FrameCountText(decoded_) + " identical"};
    }

    const std::string &path_;
    const std::vector<PictureDigest> &frames_;
    AVFormatContext *input_ = nullptr;
    AVPacket *packet_ = nullptr;
    int stream_ = -1;
    std::vector<Decoder> decoders_;
    std::vector<Slot> slots_;
    std::uint32_t packets_ = 0;
    std::mutex lock_;
    std::uint32_t decoded_ = 0;
    std::optional<Difference> first_;
    std::optional<EncodingWorkers> workers_;  // last: stopped before the rest goes
};

}  // namespace

VerificationResult VerifyMaster(const std::string &path, const std::vector<PictureDigest> &frames) {
    return MasterCheck(path, frames).Run();
}

}  // namespace dovu::host
