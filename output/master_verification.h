// --verify for a lossless master: the written file decoded back with
// libavcodec and the MD5 of each frame compared with that of the picture
// that went in, so that a master is known to hold exactly our pictures.
#pragma once

extern "C" {
#include <libavutil/frame.h>
}

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace dovu::host {

using PictureDigest = std::array<std::uint8_t, 16>;

// The MD5 of a bgr0 frame's pixels taken as BGR24 rows, top row first:
// the same as --md5's of the picture it was made from.
PictureDigest Bgr0Digest(const AVFrame &frame);

struct VerificationResult {
    bool identical = false;
    // "verified: 300 frames identical", or the first thing that differs.
    std::string line;
};

// Decodes the first video stream of `path` and compares frame N's digest
// with `frames`[N - 1], and the number of frames.
VerificationResult VerifyMaster(const std::string &path, const std::vector<PictureDigest> &frames);

}  // namespace dovu::host
