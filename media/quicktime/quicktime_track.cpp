/*
 * Turns the video track read from a QuickTime movie into the common VideoTrack. Samples are copied
 * as frames and counted, then FillTiming fits the duration table to that count and derives the
 * length and frame rate. The format and depth then decide between Cinepak, uncompressed 8-bit rows
 * with a palette, and a refusal text. A refused track still carries its samples, timing and
 * damage.
 */
#include "media/quicktime/quicktime_track.h"

#include <algorithm>

#include "platform/four_character_code.h"

namespace dovu::host {

namespace {

constexpr std::uint32_t kCinepak = FourCharacterCode("cvid").avi();
constexpr std::uint32_t kRaw = FourCharacterCode("raw ").avi();

// Needs `track.frameCount` set already, as the runs are cut or stretched to it.
void FillTiming(const QuickTimeVideoTrack &video, VideoTrack &track) {
    track.timeScale = video.timeScale;
    // Durations of the frames present; a table that stops short leaves the
    // frames after it at its last duration.
    std::uint64_t left = track.frameCount;
    std::uint64_t units = 0;
    for (const QuickTimeTimeRun &run : video.durations) {
        if (left == 0) break;
        const std::uint32_t frames = static_cast<std::uint32_t>(std::min<std::uint64_t>(run.count, left));
        // An empty run is skipped so that it cannot become the last duration, which stands for
        // frames past the table.
        if (frames == 0) continue;
        // Neighbouring runs of equal duration are joined, so a single entry left at the end means
        // a constant rate.
        if (!track.durations.empty() && track.durations.back().duration == run.duration) {
            track.durations.back().frames += frames;
        } else {
            track.durations.push_back({frames, run.duration});
        }
        units += std::uint64_t{frames} * run.duration;
        left -= frames;
    }
    if (left > 0 && !track.durations.empty()) {
        // With 10 frames and one run {4, 100}, the run grows to 10 frames and `units` to 1000. At
        // a time scale of 600 that is 1.67 seconds and 6 frames a second.
        track.durations.back().frames += static_cast<std::uint32_t>(left);
        units += left * track.durations.back().duration;
    }
    // Leaves the length and rate at their defaults, and keeps the divisions below from dividing by
    // zero.
    if (video.timeScale == 0 || units == 0) return;
    track.durationSeconds = static_cast<double>(units) / video.timeScale;
    // A constant rate comes straight from the one duration; mixed durations give the average over
    // the track.
    track.framesPerSecond = track.durations.size() == 1
                                ? static_cast<double>(video.timeScale) / track.durations.front().duration
                                : track.frameCount / track.durationSeconds;
}

}  // namespace

std::string QuickTimeDepthText(std::uint16_t depth) {
    std::string text = std::to_string(depth);
    // Depths above 32 are grey at the depth less 32.
    if (depth > 32 && depth <= 40) text += " (" + std::to_string(depth - 32) + "-bit grey)";
    return text;
}

VideoTrack TrackFromQuickTime(const QuickTimeMovie &movie) {
    const QuickTimeVideoTrack &video = movie.video;
    const QuickTimeSampleDescription &description = video.description;
    VideoTrack track;
    track.container = "QuickTime";
    for (const QuickTimeSample &sample : video.samples) {
        track.samples.push_back({TrackSampleKind::Frame, sample.offset, sample.size});
    }
    track.frameCount = static_cast<std::uint32_t>(video.samples.size());
    track.damage = movie.damage;
    FillTiming(video, track);

    VideoStreamFormat &format = track.format;
    format.codingText = FourCharacterCode::FromAvi(description.format).Quoted();
    format.width = description.width;
    format.height = description.height;
    format.bitCount = description.depth;
    if (description.format == kCinepak && description.depth == 24) {
        format.compression = kCinepak;
    } else if (description.format == kRaw && description.depth == 8) {
        format.compression = 0;
        format.uncompressed = true;
        // Rounds up to an even number of bytes: a width of 5 gives 6, and 6 stays 6.
        format.rows.stride = (std::uint32_t{description.width} + 1) & ~std::uint32_t{1};
        format.rows.topDown = true;
        if (description.colourTableId == kQuickTimeColourTableInline) {
            format.palette = description.colourTable;
        } else {
            // Id -1 asks for the standard table; other ids name tables that
            // are not in the file, for which the standard one stands in.
            format.palette = QuickTimeStandardPalette8();
        }
    } else {
        track.refusal = "the video track is " + format.codingText + " at depth " + QuickTimeDepthText(description.depth) +
                        ", which dovuplay does not play (it plays 'cvid' at depth 24 and 'raw ' at depth 8)";
    }

    return track;
}

}  // namespace dovu::host
