/*
 * Translates both ways between what the AVI reader gives and the common track description. Going
 * out, the stream's format is worked out first, then the chunks become samples in the same order
 * and the frame rate becomes a time scale with one run of equal durations. Going back, that run or
 * the mean rate is turned into a rate and scale again. Samples carry offsets and sizes into the
 * file, not bytes, so they mean something only beside the same input.
 */
#include "media/avi/avi_track.h"

#include <algorithm>
#include <climits>

#include "media/avi/avi_reader.h"

namespace dovu::host {

VideoStreamFormat AviStreamFormat(const AviVideoFormat &video) {
    VideoStreamFormat format;
    format.compression = video.compression;
    format.handler = video.handler;
    format.codingText = CompressionText(video.compression);
    format.width = video.width;
    // Widened to 64 bits before the sign is turned, since the lowest 32-bit height, -2147483648,
    // has no positive 32-bit counterpart.
    format.height = video.height < 0 ? -std::int64_t{video.height} : video.height;
    format.bitCount = video.bitCount;
    format.uncompressed = video.uncompressed();
    format.topDownCompressed = video.topDown() && !format.uncompressed;
    // A negative width counts as 0 here, so the rounding below starts from a sane number: width 5
    // gives a stride of 8, and width 8 stays 8.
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
    track.declaredFrames = video.declaredFrames;
    track.framesPerSecond = video.framesPerSecond();
    // Palette changes are samples but take no time, so the length comes from the frame count: 250
    // frames at 25 a second last 10 seconds.
    if (track.framesPerSecond > 0) track.durationSeconds = file.frameCount / track.framesPerSecond;
    // The header's fraction is kept exact: rate 30000 and scale 1001 give 30000 ticks a second and
    // 1001 ticks a frame. Failing that, microseconds serve as ticks, and with neither no duration
    // is recorded.
    if (video.rate != 0 && video.scale != 0) {
        track.timeScale = video.rate;
        track.durations.push_back({file.frameCount, video.scale});
    } else if (video.microsecondsPerFrame != 0) {
        track.timeScale = 1000000;
        track.durations.push_back({file.frameCount, video.microsecondsPerFrame});
    }
    track.damage = file.damage;

    return track;
}

AviFile AviSourceOf(const VideoTrack &track) {
    AviFile file;
    AviVideoFormat &video = file.video;
    const VideoStreamFormat &format = track.format;
    video.compression = format.compression;
    video.handler = format.handler;
    video.width = static_cast<std::int32_t>(std::clamp<std::int64_t>(format.width, 0, INT32_MAX));
    video.height = static_cast<std::int32_t>(std::clamp<std::int64_t>(format.height, 0, INT32_MAX));
    video.bitCount = format.bitCount;
    video.palette = format.palette;
    video.declaredFrames = track.frameCount;
    // A single run means a constant rate, which goes over as an exact fraction. Several runs fall
    // back to the mean in thousandths, so 23.976 becomes 23976 over 1000; the bound of 1e6 keeps
    // that product within 32 bits.
    if (track.durations.size() == 1 && track.timeScale != 0 && track.durations.front().duration != 0) {
        video.rate = track.timeScale;
        video.scale = track.durations.front().duration;
    } else if (track.framesPerSecond > 0 && track.framesPerSecond < 1e6) {
        video.rate = static_cast<std::uint32_t>(track.framesPerSecond * 1000 + 0.5);
        video.scale = 1000;
    }
    for (const TrackSample &sample : track.samples) {
        file.chunks.push_back({sample.kind == TrackSampleKind::Frame ? AviChunkKind::Frame
                                                                     : AviChunkKind::PaletteChange,
                               sample.offset, sample.size});
    }
    file.frameCount = track.frameCount;
    file.damage = track.damage;
    return file;
}

}  // namespace dovu::host
