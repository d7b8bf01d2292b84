// SPDX-License-Identifier: BSD-2-Clause
// --framemd5: what `ffmpeg -i F -map 0:v -pix_fmt bgr24 -f framemd5 -` prints
// for the same pictures, so that diff compares two decodings directly: the
// header lines, then one line a frame with its stream, decoding and
// presentation times and duration in the stream's time base, its size and
// the MD5 of its BGR24 picture.  A dropped frame (an empty sample) has no
// line, as in ffmpeg's, and the frames after it keep their own times.
// Only the version, which names libavformat as ffmpeg's framemd5 does; the
// player does not link the library for it.
#include <libavformat/version.h>

#include <cinttypes>
#include <cstdio>

#include "output/frame_md5.h"
#include "output/frame_times.h"
#include "output/outputs.h"

namespace dovu::host {

namespace {

class FrameMd5Output final : public Output {
public:
    explicit FrameMd5Output(std::FILE *out) : out_(out) {}

    bool Start(const OutputStart &start) override {
        const VideoTrack &video = start.movie.video;
        TrackFrameTimes times = FrameTimesOf(video);
        times_ = std::move(times.frames);
        // ffmpeg's time base is 1/1 for a stream that gives no rate.
        const Rate base = times.rateAssumed ? Rate{1, 1} : times.timeBase;
        return std::fprintf(out_,
                            "#format: frame checksums\n#version: 2\n#hash: MD5\n#software: %s\n"
                            "#tb 0: %" PRIu64 "/%" PRIu64
                            "\n#media_type 0: video\n#codec_id 0: rawvideo\n"
                            "#dimensions 0: %ux%u\n#sar 0: %" PRIu64 "/%" PRIu64
                            "\n"
                            "#stream#, dts,        pts, duration,     size, hash\n",
                            LIBAVFORMAT_IDENT, base.numerator, base.denominator, start.width, start.height,
                            video.sampleAspect.numerator,
                            video.sampleAspect.known() ? video.sampleAspect.denominator : 1) >= 0 ||
               WriteFailed("the checksums", true);
    }
    // Each line flushed when finished, as --md5's are.
    bool Frame(const std::vector<std::uint8_t> &picture, std::uint32_t frameNumber, bool samePicture) override {
        if (frameNumber == 0 || frameNumber > times_.size()) return true;
        const FrameTime &time = times_[frameNumber - 1];
        if (time.dropped) return true;
        if (!samePicture || hash_.empty()) hash_ = Md5Hex(picture.data(), picture.size());
        if (std::fprintf(out_, "0, %10" PRIu64 ", %10" PRIu64 ", %8" PRIu64 ", %8zu, %s\n", time.pts, time.pts,
                         time.duration, picture.size(), hash_.c_str()) < 0 ||
            std::fflush(out_) != 0) {
            return WriteFailed("the checksums", true);
        }
        return true;
    }
    bool Finish(std::uint32_t) override { return std::fflush(out_) == 0 || WriteFailed("the checksums", true); }

private:
    std::FILE *out_;
    std::vector<FrameTime> times_;  // of every frame of the track, numbered from 1
    std::string hash_;              // of the last picture
};

}  // namespace

std::unique_ptr<Output> MakeFrameMd5Output(std::FILE *out) { return std::make_unique<FrameMd5Output>(out); }

}  // namespace dovu::host
