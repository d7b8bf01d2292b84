#include "output/master_verification.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
}

#include <openssl/evp.h>

#include <memory>
#include <stdexcept>

#include "media/play_messages.h"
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

// The decoding of one file, frame by frame, each compared as it comes.
class MasterCheck {
public:
    MasterCheck(const std::string &path, const std::vector<PictureDigest> &frames) : path_(path), frames_(frames) {}
    ~MasterCheck() {
        avcodec_free_context(&decoder_);
        avformat_close_input(&input_);
        av_frame_free(&frame_);
        av_packet_free(&packet_);
    }

    VerificationResult Run() {
        if (!Open()) return result_;
        while (true) {
            const int read = av_read_frame(input_, packet_);
            if (read == AVERROR_EOF) break;
            if (read < 0)
                return Differs("cannot be read after " + FrameCountText(decoded_) + ": " + LibavErrorText(read));
            const bool ours = packet_->stream_index == stream_;
            const int sent = ours ? avcodec_send_packet(decoder_, packet_) : 0;
            av_packet_unref(packet_);
            if (sent < 0) return Undecodable(sent);
            if (ours && !Receive()) return result_;
        }
        if (avcodec_send_packet(decoder_, nullptr) < 0 || !Receive()) return result_;
        if (decoded_ != frames_.size()) {
            return Differs("holds " + FrameCountText(decoded_) + ", not " + std::to_string(frames_.size()));
        }
        result_ = {true, "verified: " + FrameCountText(decoded_) + " identical"};
        return result_;
    }

private:
    bool Open() {
        frame_ = av_frame_alloc();
        packet_ = av_packet_alloc();
        const std::string url = "file:" + path_;
        int result = avformat_open_input(&input_, url.c_str(), nullptr, nullptr);
        if (result < 0) return Failed("cannot be read: " + LibavErrorText(result));
        stream_ = av_find_best_stream(input_, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (stream_ < 0) return Failed("holds no video stream");
        const AVCodecParameters *parameters = input_->streams[stream_]->codecpar;
        const AVCodec *codec = avcodec_find_decoder(parameters->codec_id);
        decoder_ = codec != nullptr ? avcodec_alloc_context3(codec) : nullptr;
        if (decoder_ == nullptr) return Failed("holds video that libavcodec cannot decode");
        avcodec_parameters_to_context(decoder_, parameters);
        decoder_->thread_count = 0;
        result = avcodec_open2(decoder_, codec, nullptr);
        if (result < 0) return Failed("cannot be decoded: " + LibavErrorText(result));
        return true;
    }

    bool Receive() {
        while (true) {
            const int received = avcodec_receive_frame(decoder_, frame_);
            if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) return true;
            if (received < 0) {
                Undecodable(received);
                return false;
            }
            const std::uint32_t number = ++decoded_;
            if (frame_->format != AV_PIX_FMT_BGR0) {
                const char *name = av_get_pix_fmt_name(static_cast<AVPixelFormat>(frame_->format));
                Differs("decodes as " + std::string(name != nullptr ? name : "an unknown format") + ", not bgr0");
                return false;
            }
            if (number > frames_.size()) {
                Differs("holds more than " + FrameCountText(static_cast<std::uint32_t>(frames_.size())));
                return false;
            }
            if (Bgr0Digest(*frame_) != frames_[number - 1]) {
                Differs("frame " + std::to_string(number) + " differs from the picture that went in");
                return false;
            }
            av_frame_unref(frame_);
        }
    }

    bool Failed(const std::string &what) {
        Differs(what);
        return false;
    }
    VerificationResult Differs(const std::string &what) {
        result_ = {false, "verification failed: " + path_ + " " + what};
        return result_;
    }
    VerificationResult Undecodable(int code) {
        return Differs("frame " + std::to_string(decoded_ + 1) + " cannot be decoded: " + LibavErrorText(code));
    }

    const std::string &path_;
    const std::vector<PictureDigest> &frames_;
    AVFormatContext *input_ = nullptr;
    AVCodecContext *decoder_ = nullptr;
    AVFrame *frame_ = nullptr;
    AVPacket *packet_ = nullptr;
    int stream_ = -1;
    std::uint32_t decoded_ = 0;
    VerificationResult result_;
};

}  // namespace

VerificationResult VerifyMaster(const std::string &path, const std::vector<PictureDigest> &frames) {
    return MasterCheck(path, frames).Run();
}

}  // namespace dovu::host
