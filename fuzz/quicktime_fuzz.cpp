// The QuickTime reader on hostile movies, and the player's driver behind it:
// every sample the reader reports must lie inside the file, the track made
// of them must agree with it, and uncompressed frames go through the driver
// into DOVURGB with the rows the track gives.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "dovu/codec.h"
#include "frame/module_entries.h"
#include "fuzz/fuzz_support.h"
#include "media/quicktime/quicktime_reader.h"
#include "media/quicktime/quicktime_track.h"
#include "playback/stream_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const dovu::host::ByteSpan bytes(data, size);
    const dovu::host::QuickTimeReadResult read = dovu::host::ReadQuickTime(bytes);
    if (!read.movie) {
        if (read.error.empty()) std::abort();
        return 0;
    }
    const dovu::host::QuickTimeMovie &movie = *read.movie;
    for (const dovu::host::QuickTimeSample &sample : movie.video.samples) {
        if (!bytes.Has(sample.offset, sample.size)) std::abort();
    }
    if (movie.video.samples.size() > dovu::host::kMaxQuickTimeSamples ||
        movie.video.description.colourTableEntries > 256 || movie.inflatedHeaderSize > dovu::host::kMaxQuickTimeHeaderBytes) {
        std::abort();
    }
    const dovu::host::VideoTrack track = dovu::host::TrackFromQuickTime(movie);
    if (track.frameCount != movie.video.samples.size() || track.samples.size() != track.frameCount) std::abort();
    std::uint64_t durationFrames = 0;
    for (const dovu::host::FrameDurations &run : track.durations) durationFrames += run.frames;
    if (!track.durations.empty() && durationFrames != track.frameCount) std::abort();

    // Drive small uncompressed pictures through the expander as the player does.
    const dovu::host::VideoStreamFormat &format = track.format;
    if (!track.refusal.empty() || !format.uncompressed || format.width <= 0 || format.height <= 0 ||
        format.width * format.height > static_cast<std::int64_t>(dovu::fuzz::kMaxArea)) {
        return 0;
    }
    if (format.rows.stride < format.width || format.rows.stride > format.width + 1) std::abort();
    std::string error;
    auto decoder = dovu::host::StreamDecoder::Open(dovuRGBEntry, "DOVURGB", format, error);
    if (!decoder) return 0;
    int decoded = 0;
    for (const dovu::host::TrackSample &sample : track.samples) {
        // An exact-size copy, so that a read past the sample is caught.
        std::vector<std::uint8_t> payload(data + sample.offset, data + sample.offset + sample.size);
        payload.shrink_to_fit();
        if (decoder->DecodeFrame(payload.data(), static_cast<std::uint32_t>(payload.size())).result != 0) {
            std::abort();
        }
        if (++decoded == 16) break;
    }
    return 0;
}
