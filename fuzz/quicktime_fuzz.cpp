// SPDX-License-Identifier: BSD-2-Clause
// The QuickTime reader on hostile movies, and everything after it as the
// player takes it (fuzz/movie_fuzz_driver.h).  A Mac file's forks in one
// file (MacBinary, AppleSingle) are read as the player reads them; an
// AppleDouble input is taken as the resource fork beside a data fork, and
// the input stands for that data fork too, so that the header's chunk
// offsets land in bytes the fuzzer chose.
#include <cstdint>
#include <cstdlib>

#include "fuzz/movie_fuzz_driver.h"
#include "media/quicktime/mac_forks.h"
#include "media/quicktime/quicktime_forks.h"
#include "media/quicktime/quicktime_input.h"

namespace {

// The one file beside the input: its AppleDouble file, when there is one.
class FuzzCompanions final : public dovu::host::CompanionFiles {
public:
    explicit FuzzCompanions(std::optional<dovu::host::ByteSpan> sidecar) : sidecar_(sidecar) {}
    std::string name() const override { return "movie.mov"; }
    std::vector<std::string> folderNames() const override { return {"films", "disc"}; }
    std::optional<dovu::host::ByteSpan> Open(const std::string &relative) override {
        return relative == "._movie.mov" ? sidecar_ : std::nullopt;
    }

private:
    std::optional<dovu::host::ByteSpan> sidecar_;
};

void CheckQuickTime(const dovu::host::QuickTimeMovie &movie) {
    if (movie.video.samples.size() > dovu::host::kMaxQuickTimeSamples ||
        movie.video.description.colourTableEntries > 256 ||
        movie.inflatedHeaderSize > dovu::host::kMaxQuickTimeHeaderBytes) {
        std::abort();
    }
}

void RunModel(const std::uint8_t *data, std::size_t size, const dovu::host::MovieReadResult &read) {
    if (!read.movie) {
        if (read.error.empty()) std::abort();
        return;
    }
    dovu::fuzz::RunMovie(data, size, *read.movie);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const dovu::host::ByteSpan bytes(data, size);
    const dovu::host::MacWrapper wrapper = dovu::host::ProbeMacWrapper(bytes, false);
    if (wrapper == dovu::host::MacWrapper::AppleDouble) {
        FuzzCompanions companions(bytes);
        RunModel(data, size, dovu::host::ReadQuickTimeWithForkBeside(bytes, &companions));
        return 0;
    }
    if (wrapper != dovu::host::MacWrapper::None) {
        RunModel(data, size, dovu::host::ReadWrappedQuickTime(bytes));
        return 0;
    }
    const dovu::host::QuickTimeReadResult read = dovu::host::ReadQuickTime(bytes);
    if (!read.movie) {
        if (read.error.empty()) std::abort();
        if (read.mediaWithoutHeader) {
            FuzzCompanions none(std::nullopt);
            RunModel(data, size, dovu::host::ReadQuickTimeWithForkBeside(bytes, &none));
        }
        return 0;
    }
    CheckQuickTime(*read.movie);
    const dovu::host::Movie model = dovu::host::MovieFromQuickTime(*read.movie);
    if (model.video.format.uncompressed && model.video.format.rows.stride > model.video.format.width + 1) std::abort();
    dovu::fuzz::RunMovie(data, size, model);
    return 0;
}
