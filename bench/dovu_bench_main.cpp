// SPDX-License-Identifier: BSD-2-Clause
// dovu-bench FILE.avi...: our modules against libavcodec in one run.
//
// For each file: passes of our module (driven as dovuplay drives it), of
// libavcodec's decoder in its native output format, and of libavcodec with
// a conversion to BGR24, taken in turn so that all three meet the same
// machine load; then the first frame decoded again and again against a
// memcpy and a memset of one picture.  One thread throughout.  Prints a Markdown table,
// then the player's peak memory and what a Cinepak instance holds.
extern "C" {
#include <libavutil/log.h>
}

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "apps/arguments.h"
#include "apps/standard_output.h"
#include "bench/libav_decoder.h"
#include "bench/memory_probe.h"
#include "bench/our_decoder.h"
#include "bench/pass_timer.h"

namespace dovu::bench {
namespace {

// Targets: ours against libavcodec's decode to BGR24 everywhere, against
// its native decode for the compressed formats, and, for pictures larger
// than the core's L2 cache, a key frame against a memset of one warm picture
// buffer (the rate at which the core can store the bytes at all).  A smaller
// picture stays in the cache, where a memset costs less than a call: its key
// frame is given in nanoseconds a call, with no target.
constexpr double kTargetOverBgr24 = 1.5;
constexpr double kTargetOverNative = 1.0;
constexpr double kTargetKeyOfMemset = 0.8;
constexpr std::uint32_t kInstanceFrames = 10;

struct Options {
    unsigned passes = 7;
    double passMs = 100;
    std::string player;
    bool systemColour = false;  // --colour system: Cinepak as the platform converts it
    std::vector<std::string> files;
};

struct Row {
    std::string path;
    std::string codec;
    AVCodecID codecId = AV_CODEC_ID_NONE;
    std::string nativeFormat;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint64_t fileBytes = 0;
    PassRates ours, native, bgr24, key, memcpy, memset;
};

bool ParseCount(const std::string &text, double &value) {
    char *end = nullptr;
    errno = 0;
    value = std::strtod(text.c_str(), &end);
    return errno == 0 && end != text.c_str() && *end == '\0' && value > 0;
}

// The options into `options`; a usage error ends the program.
void ParseOptions(apps::CommandLine &line, int argc, char **argv, Options &options) {
    line.AddValue("--passes", "N", "passes of each kind (default 7)", [&](const std::string &value) {
        double number = 0;
        if (!ParseCount(value, number) || number != unsigned(number) || number > 10000) {
            line.UsageError("--passes takes a positive whole number, not '" + value + "'");
        }
        options.passes = unsigned(number);
    });
    line.AddValue("--pass-ms", "M", "the slowest kind's pass lasts about M milliseconds (default 100)",
                  [&](const std::string &value) {
                      if (!ParseCount(value, options.passMs)) {
                          line.UsageError("--pass-ms takes a positive number, not '" + value + "'");
                      }
                  });
    line.AddValue("--player", "PATH", "the dovuplay whose memory is measured (default: the build tree's)",
                  [&](const std::string &value) { options.player = value; });
    line.AddValue("--colour", "stream|system", "Cinepak in the stream's colours (the default) or the platform's",
                  [&](const std::string &value) {
                      if (value != "stream" && value != "system") {
                          line.UsageError("--colour takes stream or system, not '" + value + "'");
                      }
                      options.systemColour = value == "system";
                  });
    line.AddWords(options.files, "FILE.avi...");
    line.app().description("Our modules against libavcodec's decoders on each FILE, in one run.");
    line.SetUsageHint("usage: " + line.Synopses().front());
    line.Parse(argc, argv);
}

std::string CpuModel() {
    std::ifstream info("/proc/cpuinfo");
    std::string line;
    while (std::getline(info, line)) {
        if (line.rfind("model name", 0) == 0) {
            const std::size_t colon = line.find(':');
            if (colon != std::string::npos) return line.substr(line.find_first_not_of(" \t", colon + 1));
        }
    }
    return "unknown";
}

std::string CodecLabel(AVCodecID id) {
    switch (id) {
        case AV_CODEC_ID_CINEPAK: return "cinepak";
        case AV_CODEC_ID_MSVIDEO1: return "msvideo1";
        case AV_CODEC_ID_MSRLE: return "msrle";
        case AV_CODEC_ID_RAWVIDEO: return "uncompressed";
        default: return avcodec_get_name(id);
    }
}

bool Compressed(AVCodecID id) {
    return id == AV_CODEC_ID_CINEPAK || id == AV_CODEC_ID_MSVIDEO1 || id == AV_CODEC_ID_MSRLE;
}

double Ratio(const PassRates &a, const PassRates &b) { return b.Median() > 0 ? a.Median() / b.Median() : 0; }

// The L2 cache of the core this runs on, in bytes (1 MiB when the system
// does not say).
std::uint64_t L2CacheBytes() {
    const long bytes = sysconf(_SC_LEVEL2_CACHE_SIZE);
    if (bytes > 0) return std::uint64_t(bytes);
    std::ifstream size("/sys/devices/system/cpu/cpu0/cache/index2/size");
    std::uint64_t kib = 0;
    if (size >> kib && kib > 0) return kib * 1024;
    return std::uint64_t{1} << 20;
}

bool LargerThanL2(const Row &row) { return std::uint64_t{row.width} * row.height * 3 > L2CacheBytes(); }

std::string TargetsMissed(const Row &row) {
    std::string missed;
    const auto add = [&](const std::string &text) { missed += (missed.empty() ? "" : "; ") + text; };
    if (Ratio(row.ours, row.bgr24) < kTargetOverBgr24) add("ours/BGR24 < 1.5");
    if (Compressed(row.codecId) && Ratio(row.ours, row.native) < kTargetOverNative) add("ours/native < 1.0");
    if (LargerThanL2(row) && Ratio(row.key, row.memset) < kTargetKeyOfMemset) add("key/memset < 0.8");
    return missed.empty() ? "ok" : missed;
}

std::string Rates(const PassRates &rates) {
    char text[96];
    std::snprintf(text, sizeof text, "%.0f (%.0f–%.0f)", rates.Median(), rates.Min(), rates.Max());
    return text;
}

void PrintTableHead() {
    std::printf(
        "| file | codec (libav native) | size | ours fps | libav native fps | libav BGR24 fps | "
        "ours/native | ours/BGR24 | key fps | key ns | memcpy fps | key/memcpy | memset fps | key/memset | "
        "targets |\n");
    std::printf("|---|---|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---|\n");
}

void PrintRow(const Row &row) {
    const std::string name = std::filesystem::path(row.path).filename().string();
    const double keyNanoseconds = row.key.Median() > 0 ? 1e9 / row.key.Median() : 0;
    // The memset ratio is judged only where the picture leaves the L2 cache.
    char memsetRatio[32];
    std::snprintf(memsetRatio, sizeof memsetRatio, LargerThanL2(row) ? "%.2f" : "(%.2f, in L2)",
                  Ratio(row.key, row.memset));
    std::printf("| %s | %s (%s) | %ux%u | %s | %s | %s | %.2f | %.2f | %s | %.0f | %s | %.2f | %s | %s | %s |\n",
                name.c_str(), row.codec.c_str(), row.nativeFormat.c_str(), row.width, row.height,
                Rates(row.ours).c_str(), Rates(row.native).c_str(), Rates(row.bgr24).c_str(),
                Ratio(row.ours, row.native), Ratio(row.ours, row.bgr24), Rates(row.key).c_str(), keyNanoseconds,
                Rates(row.memcpy).c_str(), Ratio(row.key, row.memcpy), Rates(row.memset).c_str(), memsetRatio,
                TargetsMissed(row).c_str());
    std::fflush(stdout);
}

// What a pass times of one file besides libav: our decoder over the clip
// and over its first frame, and a copy and a fill of one picture.
struct OurWork {
    explicit OurWork(const OurClip &clip) : ours(clip), from(clip.pictureBytes(), 0x5a), to(clip.pictureBytes(), 0) {}

    void PlayClip(std::uint64_t repeats) {
        if (!ours.PlayClip(*decoder, repeats, failure)) failed = true;
    }
    void PlayKey(std::uint64_t repeats) {
        if (!ours.DecodeFirstFrame(*decoder, repeats, failure)) failed = true;
    }
    void CopyPicture(std::uint64_t repeats) {
        for (std::uint64_t i = 0; i < repeats; ++i) {
            std::memcpy(to.data(), from.data(), from.size());
            KeepMemory(to.data());
        }
    }
    // One warm picture buffer stored over and over, a new byte each time.
    void SetPicture(std::uint64_t repeats) {
        for (std::uint64_t i = 0; i < repeats; ++i) {
            std::memset(to.data(), int(i & 0xFF), to.size());
            KeepMemory(to.data());
        }
    }

    const OurClip &ours;
    std::unique_ptr<host::StreamDecoder> decoder;
    std::string failure;
    bool failed = false;
    std::vector<std::uint8_t> from, to;
};

struct PassRepeats {
    std::uint64_t clip = 0;
    std::uint64_t key = 0;
    std::uint64_t copy = 0;
    std::uint64_t set = 0;
};

// One repeat count for the three kinds of clip pass, so that each does the
// same work: the count that makes the slowest kind's pass last the target
// (the others' passes are shorter, and the run stays bounded).
PassRepeats CalibrateRepeatsOfEach(OurWork &work, LibavClip &theirs, double target) {
    PassRepeats repeats;
    work.PlayClip(1);
    repeats.clip = std::min({CalibrateRepeats([&](std::uint64_t n) { work.PlayClip(n); }, target),
                             CalibrateRepeats([&](std::uint64_t n) { theirs.DecodeClip(n, false); }, target),
                             CalibrateRepeats([&](std::uint64_t n) { theirs.DecodeClip(n, true); }, target)});
    repeats.key = CalibrateRepeats([&](std::uint64_t n) { work.PlayKey(n); }, target);
    repeats.copy = CalibrateRepeats([&](std::uint64_t n) { work.CopyPicture(n); }, target);
    repeats.set = CalibrateRepeats([&](std::uint64_t n) { work.SetPicture(n); }, target);
    return repeats;
}

// One pass's rates added to the row.  Each pass of ours opens an instance,
// as a player opens one per stream; the open is not timed.
bool TimePass(OurWork &work, LibavClip &theirs, const PassRepeats &repeats, Row &row, std::string &error) {
    work.decoder = work.ours.Open(error);
    if (!work.decoder) return false;
    const double ourSeconds = TimeSeconds([&](std::uint64_t n) { work.PlayClip(n); }, repeats.clip);
    work.decoder.reset();

    std::uint64_t frames = 0;
    const double nativeSeconds =
        TimeSeconds([&](std::uint64_t n) { frames = theirs.DecodeClip(n, false); }, repeats.clip);
    row.native.Add(double(frames) / nativeSeconds);
    const double bgr24Seconds =
        TimeSeconds([&](std::uint64_t n) { frames = theirs.DecodeClip(n, true); }, repeats.clip);
    row.bgr24.Add(double(frames) / bgr24Seconds);

    work.decoder = work.ours.Open(error);
    if (!work.decoder) return false;
    const double keySeconds = TimeSeconds([&](std::uint64_t n) { work.PlayKey(n); }, repeats.key);
    work.decoder.reset();
    const double copySeconds = TimeSeconds([&](std::uint64_t n) { work.CopyPicture(n); }, repeats.copy);
    const double setSeconds = TimeSeconds([&](std::uint64_t n) { work.SetPicture(n); }, repeats.set);

    if (work.failed) {
        error = work.failure;
        return false;
    }
    row.ours.Add(double(work.ours.codedFrameCount()) * double(repeats.clip) / ourSeconds);
    row.key.Add(double(repeats.key) / keySeconds);
    row.memcpy.Add(double(repeats.copy) / copySeconds);
    row.memset.Add(double(repeats.set) / setSeconds);
    return true;
}

// The passes of one file.  Gives false and a reason when a decoder fails.
bool Measure(const OurClip &ours, LibavClip &theirs, const Options &options, Row &row, std::string &error) {
    OurWork work(ours);
    work.decoder = ours.Open(error);
    if (!work.decoder) return false;
    const PassRepeats repeats = CalibrateRepeatsOfEach(work, theirs, options.passMs / 1000);
    work.decoder.reset();
    if (work.failed) {
        error = work.failure;
        return false;
    }
    for (unsigned pass = 0; pass < options.passes; ++pass) {
        if (!TimePass(work, theirs, repeats, row, error)) return false;
    }
    return true;
}

// `relative` taken from this program's folder in the build tree.
std::string ProgramBeside(const std::string &relative) {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return relative;
    return (self.parent_path() / relative).lexically_normal().string();
}

// The largest of the files measured: by picture bytes, then file size.
const Row *Largest(const std::vector<Row> &rows) {
    const Row *largest = nullptr;
    for (const Row &row : rows) {
        const std::uint64_t picture = std::uint64_t{row.width} * row.height;
        if (largest == nullptr) {
            largest = &row;
            continue;
        }
        const std::uint64_t largestPicture = std::uint64_t{largest->width} * largest->height;
        if (picture > largestPicture || (picture == largestPicture && row.fileBytes > largest->fileBytes)) {
            largest = &row;
        }
    }
    return largest;
}

// Prints the memory figures; gives false when one cannot be taken.
bool PrintMemory(const std::vector<Row> &rows, const Options &options) {
    bool ok = true;
    std::printf("\nMemory:\n\n");
    if (const Row *largest = Largest(rows)) {
        const std::string player = options.player.empty() ? ProgramBeside("../bin/dovuplay") : options.player;
        long kib = 0;
        std::string error;
        if (PlayerPeakResidentKib(ProgramBeside("dovu-peak-rss"), player, largest->path, kib, error)) {
            std::printf("- peak resident size of `dovuplay --raw %s` (%ux%u): %ld KiB (%.1f MiB)\n",
                        std::filesystem::path(largest->path).filename().c_str(), largest->width, largest->height, kib,
                        double(kib) / 1024);
        } else {
            std::fprintf(stderr, "dovu-bench: peak memory of the player: %s\n", error.c_str());
            ok = false;
        }
    }
    const Row *cinepak = nullptr;
    for (const Row &row : rows) {
        if (row.codecId == AV_CODEC_ID_CINEPAK) {
            cinepak = &row;
            break;
        }
    }
    if (cinepak == nullptr) {
        std::printf("- Cinepak instance: no Cinepak file given\n");
        return ok;
    }
    OurClip clip;
    clip.UseSystemColour(options.systemColour);
    InstanceMemory memory;
    std::string error;
    if (!clip.Load(cinepak->path, error) || !CinepakInstanceMemory(clip, kInstanceFrames, memory, error)) {
        std::fprintf(stderr, "dovu-bench: %s: Cinepak instance memory: %s\n", cinepak->path.c_str(), error.c_str());
        return false;
    }
    std::printf("- a Cinepak instance after the first %u frames of %s (%ux%u): %" PRId64 " bytes (%.1f KiB) in %" PRId64
                " blocks; after close %" PRId64 " bytes in %" PRId64 " blocks\n",
                memory.frames, std::filesystem::path(cinepak->path).filename().c_str(), cinepak->width, cinepak->height,
                memory.bytes, double(memory.bytes) / 1024, memory.blocks, memory.bytesAfterClose,
                memory.blocksAfterClose);
    if (memory.bytesAfterClose != 0 || memory.blocksAfterClose != 0) {
        std::fprintf(stderr,
                     "dovu-bench: %s: the Cinepak instance kept %" PRId64 " bytes in %" PRId64 " blocks after close\n",
                     cinepak->path.c_str(), memory.bytesAfterClose, memory.blocksAfterClose);
        ok = false;
    }
    return ok;
}

int Run(int argc, char **argv) {
    Options options;
    apps::CommandLine line("dovu-bench", DOVU_VERSION);
    ParseOptions(line, argc, argv, options);
    if (line.versionAsked()) {
        line.PrintVersion();
        return 0;
    }
    if (line.helpAsked()) {
        std::fputs(line.Help().c_str(), stdout);
        return 0;
    }
    if (options.files.empty()) line.UsageError("no input file");
    std::string error;
    av_log_set_level(AV_LOG_QUIET);

    std::printf("dovu-bench: %u cores (hardware_concurrency), CPU %s; one thread\n",
                std::thread::hardware_concurrency(), CpuModel().c_str());
    std::printf("Cinepak in the %s colour conversion\n",
                options.systemColour ? "system (--colour system)" : "stream (the player's default)");
    std::printf(
        "%u passes of each kind, taken in turn (ours, libav native, libav BGR24, key frame, memcpy, "
        "memset), the slowest kind's pass about %g ms; fps is the median pass (min–max over the passes); "
        "key ns is one call on the first frame; L2 cache %" PRIu64
        " KiB (the key/memset target holds "
        "for pictures larger than it)\n\n",
        options.passes, options.passMs, L2CacheBytes() / 1024);
    PrintTableHead();

    bool allOk = true;
    std::vector<Row> rows;
    for (const std::string &path : options.files) {
        OurClip ours;
        LibavClip theirs;
        Row row;
        ours.UseSystemColour(options.systemColour);
        if (!ours.Load(path, error) || !theirs.Load(path, error) || !Measure(ours, theirs, options, row, error)) {
            std::fprintf(stderr, "dovu-bench: %s: %s\n", path.c_str(), error.c_str());
            allOk = false;
            continue;
        }
        row.path = path;
        row.codecId = theirs.codecId();
        row.codec = CodecLabel(theirs.codecId());
        row.nativeFormat = theirs.nativeFormat();
        row.width = ours.width();
        row.height = ours.height();
        row.fileBytes = ours.fileBytes();
        PrintRow(row);
        rows.push_back(std::move(row));
    }
    if (!PrintMemory(rows, options)) allOk = false;
    return allOk ? 0 : 1;
}

}  // namespace
}  // namespace dovu::bench

int main(int argc, char **argv) {
    const int status = dovu::bench::Run(argc, argv);
    if (status != 0) return status;
    return dovu::apps::StandardOutputWritten("dovu-bench") ? 0 : 1;
}
