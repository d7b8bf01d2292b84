// SPDX-License-Identifier: BSD-2-Clause
// The outputs that put each picture, or a line about it, on a stream.
#include <cstdio>

#include "output/frame_md5.h"
#include "output/outputs.h"

namespace dovu::host {

namespace {

class RawOutput final : public Output {
public:
    explicit RawOutput(std::FILE *out) : out_(out) {}

    std::string framesDestination() const override { return "standard output"; }

    bool Frame(const std::vector<std::uint8_t> &picture, std::uint32_t, bool) override {
        if (std::fwrite(picture.data(), 1, picture.size(), out_) != picture.size()) return Failed();
        ++written_;
        return true;
    }
    bool Finish(std::uint32_t) override { return std::fflush(out_) == 0 || Failed(); }

private:
    bool Failed() { return WriteFailed("the raw frames", true, AfterWriting(written_, "standard output")); }

    std::FILE *out_;
    std::uint32_t written_ = 0;
};

// Each line is flushed as it is finished: an interruption ends the program
// at once, and then loses no line that was finished and leaves no part of one.
class Md5Output final : public Output {
public:
    Md5Output(std::FILE *out, std::string prefix) : out_(out), prefix_(std::move(prefix)) {}

    bool Frame(const std::vector<std::uint8_t> &picture, std::uint32_t frameNumber, bool samePicture) override {
        if (!samePicture || hash_.empty()) hash_ = Md5Hex(picture.data(), picture.size());
        if (std::fprintf(out_, "%s%u %s\n", prefix_.c_str(), frameNumber, hash_.c_str()) < 0 ||
            std::fflush(out_) != 0) {
            return WriteFailed("the checksums", true);
        }
        return true;
    }
    bool Finish(std::uint32_t) override { return std::fflush(out_) == 0 || WriteFailed("the checksums", true); }

private:
    std::FILE *out_;
    std::string prefix_;
    std::string hash_;  // of the last picture
};

}  // namespace

std::unique_ptr<Output> MakeRawOutput(std::FILE *out) { return std::make_unique<RawOutput>(out); }

std::unique_ptr<Output> MakeMd5Output(std::FILE *out, std::string prefix) {
    return std::make_unique<Md5Output>(out, std::move(prefix));
}

}  // namespace dovu::host
