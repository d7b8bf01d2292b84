// SPDX-License-Identifier: BSD-2-Clause
// --to FILE.mkv: the lossless master.  FFV1 version 3 in Matroska, as
// archives keep migrated video: every frame a key frame (-g 1), a CRC on
// every slice, frames coded side by side and slices on threads, and the
// pictures as bgr0, which FFV1 codes losslessly as RGB (its reversible
// colour transform), never through YUV.  Every frame keeps its own time:
// Matroska counts in milliseconds, so the exact rate goes in the track's
// default duration and each frame's time in its block; a dropped frame
// repeats the picture before it, as the player hands it over.  Every audio
// track goes in decoded, as FLAC (--audio pcm: as PCM).  With --verify (the
// default) the master is decoded back and every frame's MD5 compared with
// ours, and every audio track's samples with those that went in.
#include <filesystem>
#include <optional>

#include "output/audio_track_encoder.h"
#include "output/frame_times.h"
#include "output/libav_muxer.h"
#include "output/master_verification.h"
#include "output/outputs.h"
#include "output/video_file_encoder.h"

extern "C" {
#include <libavutil/opt.h>
}

namespace dovu::host {

namespace {

// Frames coded side by side at most.
constexpr unsigned kMostEncoders = 16;

// libavcodec's FFV1 encoder holds a packet buffer for the largest frame it
// could make, 148 bytes a pixel (37 x 4), which it zeroes, so that it is
// all resident: 45 MiB at 640x480, 130 MiB at 1280x720, 300 MiB at
// 1920x1080.  The encoders side by side hold at most this much together
// (or one encoder's): two at 1280x720, since one encoder's slice threads
// share a frame's work less well than encoders share the frames (on 4
// CPUs of a busy machine, the 100-frame 1280x720 clip took 1.53 s, median
// of 7, with one encoder and 4 slice threads, as ffmpeg codes it, and
// 1.16 s with two encoders of 2; 196 and 342 MiB).
constexpr std::uint64_t kEncoderBufferBytesPerPixel = 148;
constexpr std::uint64_t kEncoderBuffersBudget = std::uint64_t{320} << 20;

struct EncoderShare {
    unsigned encoders;  // coding whole frames side by side
    unsigned threads;   // each one's slice threads
};

// The cores shared out: one encoder a core while their buffers fit the
// budget, and the rest of the cores as each encoder's slice threads.
EncoderShare ShareCores(unsigned cores, PictureSize size) {
    const std::uint64_t buffer = kEncoderBufferBytesPerPixel * size.width * size.height;
    const std::uint64_t fit = std::max<std::uint64_t>(1, kEncoderBuffersBudget / std::max<std::uint64_t>(buffer, 1));
    const unsigned encoders = static_cast<unsigned>(std::min<std::uint64_t>({cores, fit, kMostEncoders}));
    return {std::max(encoders, 1u), std::max(cores / std::max(encoders, 1u), 1u)};
}

class MatroskaOutput final : public Output {
public:
    MatroskaOutput(std::string path, EncodedFileSettings settings) : path_(std::move(path)), settings_(settings) {}

    std::vector<std::string> Paths(std::uint32_t, std::uint32_t) const override { return {path_}; }

    bool Start(const OutputStart &start) override {
        SilenceLibavLog();
        replace_ = start.replace;
        times_ = FrameTimesOf(start.movie.video);
        if (times_.rateAssumed) notes_.push_back("the file gives no frame rate; the master says 25 frames a second");
        source_ = {start.width, start.height};
        coded_ = {start.width * settings_.scale, start.height * settings_.scale};
        if (coded_.width < 2 || coded_.height < 2) {
            return Fail("cannot encode " + path_ + ": FFV1 as libavcodec codes it does not keep a picture " +
                        std::to_string(coded_.width) + "x" + std::to_string(coded_.height) + " whole (give --scale 2)");
        }
        std::string error;
        if (!muxer_.Open(path_, "matroska", error)) return Fail(error);
        Tag(start);
        const bool constant = !times_.rateAssumed && start.movie.video.durations.size() == 1;
        const EncoderShare share = ShareCores(settings_.threads != 0 ? settings_.threads : UsableCores(), coded_);
        const VideoFileEncoder::Setup setup{
            .codec = AV_CODEC_ID_FFV1,
            .encoderName = "ffv1",
            .format = AV_PIX_FMT_BGR0,
            .size = coded_,
            .timeBase = times_.timeBase,
            .frameRate = constant ? ReducedRate(times_.timeBase.denominator, times_.timeBase.numerator) : Rate{},
            // Every frame a key frame stands alone: encoders side by side,
            // each coding whole frames, scale as slices on threads do not.
            .encoders = share.encoders,
            .threads = share.threads,
            .configure =
                [](AVCodecContext &encoder) {
                    encoder.level = 3;
                    encoder.gop_size = 1;
                    encoder.thread_type = FF_THREAD_SLICE;
                    // What the pictures are, as ffmpeg's command line tells
                    // the encoder from its decoded frames: whole frames, RGB
                    // at full range.  FFV1 codes the frames' structure in
                    // every slice's header, and Matroska keeps all three.
                    encoder.field_order = AV_FIELD_PROGRESSIVE;
                    encoder.color_range = AVCOL_RANGE_JPEG;
                    encoder.colorspace = AVCOL_SPC_RGB;
                    // libavcodec's FFV1 loses pixels of RGB slices 1 pixel
                    // wide or high (a picture 2 rows high in its 2 x 2
                    // slices): small pictures are one slice.
                    if (encoder.width < 4 || encoder.height < 4) encoder.slices = 1;
                    av_opt_set_int(encoder.priv_data, "slicecrc", 1, 0);
                },
            .prepare =
                [this](std::size_t slot, AVFrame &frame, std::string &) {
                    if (settings_.verify) digests_[slotFrame_[slot]] = Bgr0Digest(frame);
                    return true;
                },
            .packetOut = nullptr,
        };
        if (!video_.Open(muxer_, setup, error)) return Fail(error);
        sounds_.Open(muxer_, start.bytes, start.movie, settings_.pcmSound ? AudioCoding::Pcm : AudioCoding::Flac,
                     settings_.verify, "the master", notes_, notice_);
        if (!muxer_.Start(nullptr, error)) return Fail(error);
        slotFrame_.assign(video_.slots(), 0);
        if (settings_.verify) digests_.resize(times_.frames.size());
        video_.Start();
        return true;
    }

    bool Frame(const std::vector<std::uint8_t> &picture, std::uint32_t frameNumber, bool) override {
        if (frameNumber == 0 || frameNumber > times_.frames.size()) return true;
        std::string error;
        const std::optional<std::size_t> slot = video_.FreeSlot(error);
        if (!slot) return Fail(error);
        AVFrame &frame = video_.frame(*slot);
        ScaleToBgr0(picture.data(), source_, settings_.scale, coded_, frame.data[0], frame.linesize[0]);
        slotFrame_[*slot] = submitted_;
        const FrameTime &time = times_.frames[frameNumber - 1];
        if (!SoundsUntil(time.pts + time.duration, error) ||
            !video_.Submit(*slot, static_cast<std::int64_t>(time.pts), static_cast<std::int64_t>(time.duration),
                           error)) {
            return Fail(error);
        }
        ++submitted_;
        return true;
    }

    bool Finish(std::uint32_t) override {
        std::string error;
        if (!video_.Finish(error) || !sounds_.Finish(damage_, error) || !muxer_.Finish(replace_, error)) {
            return Fail(error);
        }
        if (!settings_.verify) return true;
        digests_.resize(submitted_);
        const VerificationResult result = VerifyMaster(path_, digests_, sounds_.digests());
        verification_ = {true, result.identical, result.line};
        return result.identical || Fail(result.line + " (the master is kept)");
    }

private:
    // The sound up to `units` of the frames' time base, beside the pictures.
    bool SoundsUntil(std::uint64_t units, std::string &error) {
        return sounds_.Until(static_cast<double>(units) * static_cast<double>(times_.timeBase.numerator) /
                                 static_cast<double>(times_.timeBase.denominator),
                             error);
    }

    // The title and what the master was made from, as the segment's tags.
    void Tag(const OutputStart &start) {
        AVDictionary **tags = &muxer_.context()->metadata;
        const std::filesystem::path source(start.input);
        av_dict_set(tags, "title", source.stem().string().c_str(), 0);
        av_dict_set(tags, "SOURCE_FILE", source.filename().string().c_str(), 0);
        av_dict_set(tags, "SOURCE_BYTES", std::to_string(start.bytes.size()).c_str(), 0);
        av_dict_set(tags, "SOURCE_CONTAINER", start.movie.container.c_str(), 0);
        av_dict_set(tags, "SOURCE_CODING", start.movie.video.format.codingText.c_str(), 0);
        const std::string size = std::to_string(start.width) + "x" + std::to_string(start.height);
        av_dict_set(tags, "SOURCE_DIMENSIONS", size.c_str(), 0);
    }

    std::string path_;
    EncodedFileSettings settings_;
    bool replace_ = false;
    TrackFrameTimes times_;
    PictureSize source_{};
    PictureSize coded_{};
    std::vector<std::uint32_t> slotFrame_;  // the frame in each slot, counted from 0 as submitted
    std::uint32_t submitted_ = 0;
    std::vector<PictureDigest> digests_;
    LibavMuxer muxer_;
    FileSounds sounds_;
    VideoFileEncoder video_;  // after the muxer: it goes first
};

}  // namespace

std::unique_ptr<Output> MakeMatroskaOutput(std::string path, EncodedFileSettings settings) {
    return std::make_unique<MatroskaOutput>(std::move(path), settings);
}

}  // namespace dovu::host
