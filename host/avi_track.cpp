/*
 * Turns what the AVI reader found into the container-neutral track that the player decodes from.
 * TrackFromAvi fills a VideoTrack from an AviFile and leaves the picture's part to
 * AviStreamFormat. Samples carry offsets into the file and no bytes, so the mapping must stay open
 * while they are decoded. Nothing here refuses a stream.
 */
#include "host/avi_track.h"

#include <algorithm>
#include <climits>
#include <cstdio>

#include "host/four_cc.h"

namespace dovu::host {

namespace {

std::string Decimal(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", value);
    return text;
}

}  // namespace

VideoStreamFormat AviStreamFormat(const AviVideoFormat &video) {
    VideoStreamFormat format;
    format.compression = video.compression;
    format.handler = video.handler;
    format.codingText = CompressionText(video.compression);
    format.width = video.width;
    // Widened before the negation, since the negative of the lowest 32-bit number does not fit in
    // 32 bits. A height of -240 becomes 240; the direction lives on in topDown.
    format.height = video.height < 0 ? -std::int64_t{video.height} : video.height;
    format.bitCount = video.bitCount;
    format.uncompressed = video.uncompressed();
    format.topDownCompressed = video.topDown() && !format.uncompressed;
    // A negative width counts as 0, so that the cast cannot make a huge stride of it. A width of 5
    // gives a stride of 8.
    const std::uint64_t width = video.width > 0 ? static_cast<std::uint64_t>(video.width) : 0;
    // Rows are padded to a multiple of 4 bytes, but some writers leave them
    // unpadded; a frame of exactly that size cannot be a padded one.
    format.rows.stride = static_cast<std::uint32_t>(std::min<std::uint64_t>((width + 3) & ~std::uint64_t{3}, UINT32_MAX));
    format.rows.topDown = video.topDown();
    format.rows.unpaddedWhenExact = true;
    format.palette = video.palette;
    return format;
}

VideoTrack TrackFromAvi(const AviFile &file) {
    const AviVideoFormat &video = file.video;
    VideoTrack track;
    track.container = "AVI";
    track.format = AviStreamFormat(video);
    for (const AviChunk &chunk : file.chunks) {
        track.samples.push_back({chunk.kind == AviChunkKind::Frame ? TrackSampleKind::Frame
                                                                   : TrackSampleKind::PaletteChange,
                                 chunk.offset, chunk.size});
    }
    track.frameCount = file.frameCount;
    track.framesPerSecond = video.framesPerSecond();
    // A rate of 0 leaves the duration at its default instead of dividing by zero.
    if (track.framesPerSecond > 0) track.durationSeconds = file.frameCount / track.framesPerSecond;
    // One run of equal durations: rate 30000 and scale 1001 mean 30000 ticks a second and 1001
    // ticks a frame. Without both, the header's microseconds serve; with neither, no run is added.
    if (video.rate != 0 && video.scale != 0) {
        track.timeScale = video.rate;
        track.durations.push_back({file.frameCount, video.scale});
    } else if (video.microsecondsPerFrame != 0) {
        track.timeScale = 1000000;
        track.durations.push_back({file.frameCount, video.microsecondsPerFrame});
    }
    track.damage = file.damage;

    const std::int64_t height = track.format.height;
    track.facts = {
        {"container", "AVI"},
        {"fourcc", CompressionText(video.compression)},
        {"handler", video.handler == 0 ? "none" : FourCcText(video.handler)},
        {"size", std::to_string(video.width) + "x" + std::to_string(height) + (video.topDown() ? " (top-down)" : "")},
        {"bit count", std::to_string(video.bitCount)},
        {"palette entries", std::to_string(video.paletteEntries)},
        {"frames", std::to_string(file.frameCount)},
        {"frame rate", Decimal(track.framesPerSecond) + " fps"},
        {"duration", Decimal(track.durationSeconds) + " s"},
    };
    return track;
}

}  // namespace dovu::host
