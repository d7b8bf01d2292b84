// SPDX-License-Identifier: BSD-2-Clause
// Decoding speed on every committed sample, one thread:
//   dovu/FILE             our module decoding every frame in order into one
//                         picture, driven as dovuplay drives it;
//   dovu-key/FILE         the sample's first frame decoded again and again;
//   libavcodec/FILE       libavcodec's decoder for the same stream, from the
//                         same packets in memory, in its native format;
//   libavcodec-bgr24/FILE the same with each frame converted to BGR24, the
//                         picture our modules write;
//   memcpy/WxH            a copy of one BGR24 picture between two warm
//                         buffers: the bound for a picture of that size.
// Each reports frames/s and the output bytes/s (width * height * 3 a frame).
// DOVU_SAMPLES_DIR names another folder of samples.
#include <benchmark/benchmark.h>

extern "C" {
#include <libavutil/log.h>
}

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "bench/libav_decoder.h"
#include "bench/our_decoder.h"
#include "bench/pass_timer.h"

namespace {

using dovu::bench::KeepMemory;
using dovu::bench::LibavClip;
using dovu::bench::OurClip;

// Set when a benchmark stops on an error, so that the run exits non-zero.
bool anyFailed = false;

void Fail(benchmark::State &state, const std::string &error) {
    anyFailed = true;
    state.SkipWithError(error.c_str());
}

struct Sample {
    std::string name;
    OurClip ours;
    LibavClip theirs;
};

void SetRates(benchmark::State &state, double framesPerIteration, std::uint64_t pictureBytes) {
    state.counters["frames/s"] = benchmark::Counter(framesPerIteration, benchmark::Counter::kIsIterationInvariantRate);
    state.SetBytesProcessed(static_cast<std::int64_t>(double(state.iterations()) * framesPerIteration *
                                                      double(pictureBytes)));
}

// Every frame of the clip in order, or (keyFrameOnly) its first frame again
// and again.
void DecodeWithModule(benchmark::State &state, const OurClip *clip, bool keyFrameOnly) {
    std::string error;
    std::unique_ptr<dovu::host::StreamDecoder> decoder = clip->Open(error);
    if (!decoder) {
        Fail(state, error);
        return;
    }
    for (auto _ : state) {
        const bool played =
            keyFrameOnly ? clip->DecodeFirstFrame(*decoder, 1, error) : clip->PlayClip(*decoder, 1, error);
        if (!played) {
            Fail(state, error);
            return;
        }
    }
    SetRates(state, keyFrameOnly ? 1 : clip->codedFrameCount(), clip->pictureBytes());
}

void DecodeWithLibavcodec(benchmark::State &state, LibavClip *clip, bool toBgr24) {
    std::uint64_t frames = 0;
    for (auto _ : state) frames += clip->DecodeClip(1, toBgr24);
    const double perIteration = state.iterations() ? double(frames) / double(state.iterations()) : 0;
    SetRates(state, perIteration, std::uint64_t(clip->width()) * std::uint64_t(clip->height()) * 3);
}

void CopyPicture(benchmark::State &state, std::uint64_t bytes) {
    std::vector<std::uint8_t> from(bytes, 0x5a), to(bytes, 0);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        KeepMemory(to.data());
    }
    SetRates(state, 1, bytes);
}

}  // namespace

int main(int argc, char **argv) {
    av_log_set_level(AV_LOG_QUIET);
    const char *folder = std::getenv("DOVU_SAMPLES_DIR");
    const std::filesystem::path samples = folder ? folder : DOVU_SAMPLES_DIR;
    std::vector<std::filesystem::path> files;
    std::error_code listError;
    for (const auto &entry : std::filesystem::directory_iterator(samples, listError)) {
        if (entry.path().extension() == ".avi") files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());

    static std::vector<std::unique_ptr<Sample>> loaded;
    bool allLoaded = true;
    for (const auto &file : files) {
        auto sample = std::make_unique<Sample>();
        sample->name = file.filename().string();
        std::string error;
        if (!sample->ours.Load(file.string(), error) || !sample->theirs.Load(file.string(), error)) {
            std::fprintf(stderr, "decode_bench: %s: %s\n", file.c_str(), error.c_str());
            allLoaded = false;
            continue;
        }
        loaded.push_back(std::move(sample));
    }
    std::set<std::pair<std::uint32_t, std::uint32_t>> sizes;
    for (const auto &sample : loaded) {
        benchmark::RegisterBenchmark(("dovu/" + sample->name).c_str(), DecodeWithModule, &sample->ours, false);
        benchmark::RegisterBenchmark(("dovu-key/" + sample->name).c_str(), DecodeWithModule, &sample->ours, true);
        benchmark::RegisterBenchmark(("libavcodec/" + sample->name).c_str(), DecodeWithLibavcodec, &sample->theirs,
                                     false);
        benchmark::RegisterBenchmark(("libavcodec-bgr24/" + sample->name).c_str(), DecodeWithLibavcodec,
                                     &sample->theirs, true);
        sizes.emplace(sample->ours.width(), sample->ours.height());
    }
    for (const auto &[width, height] : sizes) {
        benchmark::RegisterBenchmark(("memcpy/" + std::to_string(width) + "x" + std::to_string(height)).c_str(),
                                     CopyPicture, std::uint64_t{width} * height * 3);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return allLoaded && !anyFailed ? 0 : 1;
}
