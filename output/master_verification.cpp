// SPDX-License-Identifier: BSD-2-Clause
#include "output/master_verification.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
}

#include <openssl/evp.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>

#include "media/play_messages.h"
#include "output/encoding_workers.h"
#include "output/libav_muxer.h"

namespace dovu::host {

// Checks a finished master against the digests of what went in: the file is decoded again, and its
// pictures and sound are hashed and compared. The calling thread reads packets in file order,
// hands video packets through slots to decoders running side by side, and decodes audio itself as
// it comes. Pictures are compared as they come out, but sound only after the last packet, and only
// if no difference was found before. Whatever goes wrong becomes one recorded difference, the
// earliest in the file, and the result is worded from it. The workers must be drained before the
// decoders are flushed or the result is read.
struct Md5Stream::Context {
    EVP_MD_CTX *md5 = nullptr;
};

Md5Stream::Md5Stream() : context_(std::make_unique<Context>()) {
    context_->md5 = EVP_MD_CTX_new();
    if (context_->md5 == nullptr || EVP_DigestInit_ex(context_->md5, EVP_md5(), nullptr) != 1) {
        // The destructor doesn't run when a constructor throws, so the context is freed by hand
        // here; freeing a null one does nothing.
        EVP_MD_CTX_free(context_->md5);
        throw std::runtime_error("libcrypto could not compute an MD5");
    }
}

Md5Stream::~Md5Stream() { EVP_MD_CTX_free(context_->md5); }

void Md5Stream::Update(const void *bytes, std::size_t size) { EVP_DigestUpdate(context_->md5, bytes, size); }

// Finalizing ends the stream, so this is called once, after the last Update.
PictureDigest Md5Stream::Digest() {
    PictureDigest digest{};
    unsigned int length = 0;
    EVP_DigestFinal_ex(context_->md5, digest.data(), &length);
    return digest;
}

// Gives the samples in one layout whichever way the decoder stores them, so that planar and packed
// sound of the same values hash alike. Two channels of 1024 16-bit samples make 2 * 2 * 1024 =
// 4096 bytes. The size comes from the sample count and not from linesize, which may include
// padding.
void InterleavedSamples(const AVFrame &frame, std::vector<std::uint8_t> &bytes) {
    const AVSampleFormat format = static_cast<AVSampleFormat>(frame.format);
    const int channels = frame.ch_layout.nb_channels;
    const std::size_t sample = static_cast<std::size_t>(av_get_bytes_per_sample(format));
    bytes.resize(sample * static_cast<std::size_t>(channels) * static_cast<std::size_t>(frame.nb_samples));
    if (!av_sample_fmt_is_planar(format)) {
        std::memcpy(bytes.data(), frame.extended_data[0], bytes.size());
        return;
    }
    std::uint8_t *out = bytes.data();
    for (int i = 0; i < frame.nb_samples; ++i) {
        for (int channel = 0; channel < channels; ++channel, out += sample) {
            // Planar sound has one plane a channel, so sample i of each channel is gathered in
            // turn: L0 R0 L1 R1. extended_data also reaches the planes past the eighth, which data
            // doesn't hold.
            std::memcpy(out, frame.extended_data[channel] + static_cast<std::size_t>(i) * sample, sample);
        }
    }
}

// The MD5 of the picture as tightly packed BGR24. Hashing row by row gives the same digest as one
// pass over the whole picture, with only one row held: 5760 bytes at a width of 1920.
PictureDigest Bgr0Digest(const AVFrame &frame) {
    Md5Stream md5;
    std::vector<std::uint8_t> row(std::size_t(frame.width) * 3);
    for (int y = 0; y < frame.height; ++y) {
        // Rows are linesize bytes apart, which can be more than width * 4, and the signed
        // arithmetic also suits a negative linesize. The fourth byte of a pixel carries no
        // picture, so it is left out of the hash.
        const std::uint8_t *pixel = frame.data[0] + std::ptrdiff_t{y} * frame.linesize[0];
        std::uint8_t *out = row.data();
        for (int x = 0; x < frame.width; ++x, pixel += 4, out += 3) {
            out[0] = pixel[0];
            out[1] = pixel[1];
            out[2] = pixel[2];
        }
        md5.Update(row.data(), row.size());
    }
    return md5.Digest();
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
    MasterCheck(const std::string &path, const std::vector<PictureDigest> &frames,
                const std::vector<SoundDigest> &sounds)
        : path_(path), frames_(frames), sounds_(sounds) {}
    ~MasterCheck() {
        for (Sound &sound : soundsFound_) {
            av_frame_free(&sound.frame);
            avcodec_free_context(&sound.context);
        }
        // The job run by the workers uses the slots and decoders, so the pool goes before either
        // is freed. The calls here accept null pointers, so this also cleans up after an Open that
        // stopped halfway.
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
                // Placed after the last packet read, so a frame already queued that turns out to
                // differ still takes precedence when the workers are drained.
                Differs(packets_, "cannot be read after " + FrameCountText(packets_) + ": " + LibavErrorText(read));
                break;
            }
            if (packet_->stream_index != stream_) {
                // Sound is decoded on this thread alone, so soundsFound_ and samples_ need no
                // lock. A packet of a stream that is neither the video nor a known audio stream
                // matches nothing there and is dropped.
                DecodeSound(packet_);
                av_packet_unref(packet_);
                continue;
            }
            const std::optional<std::size_t> slot = workers_->FreeSlot(error);
            if (!slot) break;
            // Hands the packet's data to the slot without a copy and leaves packet_ blank for the
            // next read. Only video packets are counted, so the index is the frame's number from 0
            // however much sound lies between.
            av_packet_move_ref(slots_[*slot].packet, packet_);
            slots_[*slot].index = packets_++;
            if (!workers_->Submit(*slot, error)) break;
        }
        workers_->Drain(error);
        // A null packet asks a decoder for what it still holds. It is sent from this thread only
        // after the drain, because a codec context can't be used by two threads at once.
        for (Decoder &decoder : decoders_) Decode(decoder, nullptr, 0);
        // Catches a file that ends too soon: with 100 digests and 98 frames decoded, each frame
        // may match and the file still be incomplete. Surplus frames are caught in Compare.
        if (!first_ && decoded_ != frames_.size()) {
            Differs(packets_, "holds " + FrameCountText(decoded_) + ", not " + std::to_string(frames_.size()));
        }
        if (!first_) CompareSounds();
        return Result();
    }

private:
    // Decoder, Slot and Sound hold plain libav pointers and free nothing themselves, so they can
    // move about in their vectors; MasterCheck's destructor releases them.
    struct Decoder {
        AVCodecContext *context = nullptr;
        AVFrame *frame = nullptr;
    };
    struct Slot {
        AVPacket *packet = nullptr;
        std::uint32_t index = 0;  // of the frame, from 0 in the file's order
    };
    // An audio stream of the master, decoded as it comes.
    struct Sound {
        int stream = -1;
        AVCodecContext *context = nullptr;
        AVFrame *frame = nullptr;
        std::unique_ptr<Md5Stream> md5 = std::make_unique<Md5Stream>();
        std::uint64_t frames = 0;
        std::string problem;  // why it could not be decoded, when it could not
    };
    struct Difference {
        std::uint32_t at;  // the frame it is found at, for the order of the tale
        std::string what;
    };

    // Opens the file and sets up decoders, slots and workers, in that order, since the job refers
    // to the first two. A failure records its reason and leaves what was allocated to the
    // destructor.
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
        for (unsigned i = 0; i < input_->nb_streams; ++i) {
            if (input_->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) OpenSound(static_cast<int>(i));
        }
        // At least one decoder even if no core is counted. With 32 usable cores there are 16
        // decoders and 18 slots.
        const unsigned count = std::clamp(UsableCores(), 1u, kMostDecoders);
        for (unsigned i = 0; i < count; ++i) {
            Decoder decoder{avcodec_alloc_context3(codec), av_frame_alloc()};
            // Stored before the null check, so that the destructor frees whichever half was
            // allocated.
            decoders_.push_back(decoder);
            if (decoder.context == nullptr || decoder.frame == nullptr)
                return Failed("cannot be decoded: out of memory");
            avcodec_parameters_to_context(decoder.context, parameters);
            // The decoders already run side by side. Frame threading inside one would also delay
            // its output, and a frame would then be compared under the index of a later packet.
            decoder.context->thread_count = 1;
            result = avcodec_open2(decoder.context, codec, nullptr);
            if (result < 0) return Failed("cannot be decoded: " + LibavErrorText(result));
        }
        // Two slots more than decoders, so that packets can be read ahead while each decoder has
        // one in hand.
        slots_.resize(decoders_.size() + 2);
        for (Slot &slot : slots_) {
            slot.packet = av_packet_alloc();
            if (slot.packet == nullptr) return Failed("cannot be decoded: out of memory");
        }
        workers_.emplace(slots_.size(), UsableCores() > 1 ? decoders_.size() : 0,
                         [this](std::size_t slot, std::size_t worker, std::string &) {
                             Decode(decoders_[worker % decoders_.size()], slots_[slot].packet, slots_[slot].index);
                             av_packet_unref(slots_[slot].packet);
                             // True even when the frame differs: the difference is kept in first_,
                             // not in the workers' error.
                             return true;
                         });
        return true;
    }

    // A stream that can't be opened still takes its place in soundsFound_, so positions go on
    // matching the expected tracks. The problem is only noted here and told in CompareSounds,
    // after the pictures have been checked.
    void OpenSound(int stream) {
        Sound &sound = soundsFound_.emplace_back();
        sound.stream = stream;
        const AVCodecParameters *parameters = input_->streams[stream]->codecpar;
        const AVCodec *codec = avcodec_find_decoder(parameters->codec_id);
        sound.context = codec != nullptr ? avcodec_alloc_context3(codec) : nullptr;
        sound.frame = av_frame_alloc();
        if (sound.context == nullptr || sound.frame == nullptr) {
            sound.problem = "cannot be decoded";
            return;
        }
        avcodec_parameters_to_context(sound.context, parameters);
        const int result = avcodec_open2(sound.context, codec, nullptr);
        if (result < 0) sound.problem = "cannot be decoded: " + LibavErrorText(result);
    }

    // A packet of an audio stream (none: the decoders' last frames).
    void DecodeSound(const AVPacket *packet) {
        for (Sound &sound : soundsFound_) {
            // The first problem stays: a stream that has failed gets no more packets, so its
            // original reason is the one told.
            if (!sound.problem.empty() || (packet != nullptr && packet->stream_index != sound.stream)) continue;
            const int sent = avcodec_send_packet(sound.context, packet);
            if (sent < 0 && sent != AVERROR_EOF) {
                sound.problem = "cannot be decoded: " + LibavErrorText(sent);
                continue;
            }
            int received;
            while ((received = avcodec_receive_frame(sound.context, sound.frame)) >= 0) {
                InterleavedSamples(*sound.frame, samples_);
                sound.md5->Update(samples_.data(), samples_.size());
                // Counted per channel: 1024 stereo samples add 1024, not 2048.
                sound.frames += static_cast<std::uint64_t>(sound.frame->nb_samples);
                av_frame_unref(sound.frame);
            }
            if (received != AVERROR(EAGAIN) && received != AVERROR_EOF) {
                sound.problem = "cannot be decoded: " + LibavErrorText(received);
            }
        }
    }

    // Flushes the audio decoders first, since their last frames belong in the counts and digests.
    // For each track, a decoding problem is told before a wrong length, and a wrong length before
    // a wrong digest, so the most telling reason wins.
    void CompareSounds() {
        DecodeSound(nullptr);
        if (soundsFound_.size() != sounds_.size()) {
            Differs(packets_, "holds " + std::to_string(soundsFound_.size()) + " audio tracks, not " +
                                  std::to_string(sounds_.size()));
            return;
        }
        for (std::size_t i = 0; i < sounds_.size(); ++i) {
            Sound &found = soundsFound_[i];
            const std::string which = "audio track " + std::to_string(i + 1);
            if (!found.problem.empty()) {
                Differs(packets_, which + " " + found.problem);
            } else if (found.frames != sounds_[i].frames) {
                Differs(packets_, which + " holds " + std::to_string(found.frames) + " sample frames, not " +
                                      std::to_string(sounds_[i].frames));
            } else if (found.md5->Digest() != sounds_[i].md5) {
                Differs(packets_, which + " differs from the sound that went in");
            }
            // These differences share one position, so a later track could not replace the one
            // recorded.
            if (first_) return;
        }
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
            // EAGAIN means the decoder wants another packet, and EOF that it has been flushed;
            // both are the normal end of this loop.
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
            // Held for the count only. Differs takes the same mutex, which isn't recursive, and
            // hashing under it would make the decoders wait for each other.
            const std::lock_guard<std::mutex> hold(lock_);
            ++decoded_;
        }
        // Checked before hashing, because Bgr0Digest reads four bytes a pixel from the first plane
        // and would misread another layout.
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
        // Workers finish out of order, so the position decides, not the time: if frame 7 is found
        // first and then frame 3, frame 3 is kept, and a later find at 5 changes nothing. At equal
        // positions the first one found stays.
        if (!first_ || at < first_->at) first_ = Difference{at, what};
    }
    VerificationResult Result() const {
        if (first_) return {false, "verification failed: " + path_ + " " + first_->what};
        std::string what = FrameCountText(decoded_);
        if (!sounds_.empty()) {
            what += " and " + std::to_string(sounds_.size()) + (sounds_.size() == 1 ? " audio track" : " audio tracks");
        }
        return {true, "verified: " + what + " identical"};
    }

    // References to the caller's path and digests, which must outlive the check.
    const std::string &path_;
    const std::vector<PictureDigest> &frames_;
    const std::vector<SoundDigest> &sounds_;
    std::vector<Sound> soundsFound_;
    std::vector<std::uint8_t> samples_;
    AVFormatContext *input_ = nullptr;
    AVPacket *packet_ = nullptr;
    int stream_ = -1;
    std::vector<Decoder> decoders_;
    std::vector<Slot> slots_;
    std::uint32_t packets_ = 0;
    // Guards decoded_ and first_ while the workers run; packets_ belongs to the reading thread.
    std::mutex lock_;
    std::uint32_t decoded_ = 0;
    std::optional<Difference> first_;
    std::optional<EncodingWorkers> workers_;  // last: stopped before the rest goes
};

}  // namespace

VerificationResult VerifyMaster(const std::string &path, const std::vector<PictureDigest> &frames,
                                const std::vector<SoundDigest> &sounds) {
    // The check lives until the end of this statement, so its threads and libav objects are gone
    // when the caller gets the result.
    return MasterCheck(path, frames, sounds).Run();
}

}  // namespace dovu::host
