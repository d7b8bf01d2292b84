// SPDX-License-Identifier: BSD-2-Clause
// --verify for a lossless master: the written file decoded back with
// libavcodec and the MD5 of each frame compared with that of the picture
// that went in, so that a master is known to hold exactly our pictures.
#pragma once

extern "C" {
#include <libavutil/frame.h>
}

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace dovu::host {

using PictureDigest = std::array<std::uint8_t, 16>;

// An MD5 taken piece by piece.
class Md5Stream {
public:
    Md5Stream();
    ~Md5Stream();
    Md5Stream(const Md5Stream &) = delete;
    Md5Stream &operator=(const Md5Stream &) = delete;
    void Update(const void *bytes, std::size_t size);
    PictureDigest Digest();

private:
    struct Context;
    std::unique_ptr<Context> context_;
};

// What went into a lossless sound encoder: the MD5 of its samples,
// interleaved in the encoder's sample format, and their count.
struct SoundDigest {
    PictureDigest md5{};
    std::uint64_t frames = 0;
};

// Interleaved bytes of `frame`'s samples (planar ones interleaved), for a
// digest: `bytes` is resized to hold them.
void InterleavedSamples(const AVFrame &frame, std::vector<std::uint8_t> &bytes);

// The MD5 of a bgr0 frame's pixels taken as BGR24 rows, top row first:
// the same as --md5's of the picture it was made from.
PictureDigest Bgr0Digest(const AVFrame &frame);

struct VerificationResult {
    bool identical = false;
    // "verified: 300 frames and 1 audio track identical", or the first
    // thing that differs.
    std::string line;
};

// Decodes the first video stream of `path` and compares frame N's digest
// with `frames`[N - 1], and the number of frames; and the file's audio
// streams, in order, with `sounds`.
VerificationResult VerifyMaster(const std::string &path, const std::vector<PictureDigest> &frames,
                                const std::vector<SoundDigest> &sounds);

}  // namespace dovu::host
