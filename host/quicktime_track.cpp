/*
 * Converts a parsed QuickTime movie into the VideoTrack form that playback and the --info listing
 * share. TrackFromQuickTime copies the sample positions, has FillTiming work out durations and
 * frame rate, then chooses the stream format from the pair of format code and depth. A pair it
 * does not take sets the refusal text instead of stopping the conversion. Last come the facts,
 * name and value pairs in display order, worded by the small text helpers above it.
 */
#include "host/quicktime_track.h"

#include <algorithm>
#include <cstdio>

#include "host/four_cc.h"

namespace dovu::host {

namespace {

constexpr std::uint32_t kCinepak = FourCc("cvid");
constexpr std::uint32_t kRaw = FourCc("raw ");
// Numbers in --info lists beyond this many are left out.
constexpr std::size_t kListedItems = 12;

// Six significant digits with trailing zeros dropped: 30000 / 1001 gives "29.97" and 30.0 gives
// "30".
std::string Decimal(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", value);
    return text;
}

// Depths above 32 are grey at the depth less 32.
std::string DepthText(std::uint16_t depth) {
    std::string text = std::to_string(depth);
    if (depth > 32 && depth <= 40) text += " (" + std::to_string(depth - 32) + "-bit grey)";
    return text;
}

std::string Plural(std::uint64_t count, const char *one, const char *many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// Reads track.frameCount, so that must be set first. Runs are cut to the frames present and equal
// neighbours are joined: for 6 frames, the runs 3 x 100, 2 x 100, 5 x 200 become 5 x 100, 1 x 200,
// which is 700 units.
void FillTiming(const QuickTimeVideoTrack &video, VideoTrack &track) {
    track.timeScale = video.timeScale;
    // Durations of the frames present; a table that stops short leaves the
    // frames after it at its last duration.
    std::uint64_t left = track.frameCount;
    std::uint64_t units = 0;
    for (const QuickTimeTimeRun &run : video.durations) {
        if (left == 0) break;
        const std::uint32_t frames = static_cast<std::uint32_t>(std::min<std::uint64_t>(run.count, left));
        // An empty run must not be stored: it would split two equal neighbours and make a constant
        // rate look variable.
        if (frames == 0) continue;
        if (!track.durations.empty() && track.durations.back().duration == run.duration) {
            track.durations.back().frames += frames;
        } else {
            track.durations.push_back({frames, run.duration});
        }
        units += std::uint64_t{frames} * run.duration;
        left -= frames;
    }
    // With 10 frames and the one run 4 x 20, the run grows to 10 x 20 and units to 200. An empty
    // table has no last duration to repeat, so durations stays empty and units 0.
    if (left > 0 && !track.durations.empty()) {
        track.durations.back().frames += static_cast<std::uint32_t>(left);
        units += left * track.durations.back().duration;
    }
    // Guards the divisions below: a non-zero sum also means that a single remaining run has a
    // non-zero duration. On this return the seconds and the rate keep the values the track came
    // with.
    if (video.timeScale == 0 || units == 0) return;
    track.durationSeconds = static_cast<double>(units) / video.timeScale;
    // One run gives the exact rate, 600 / 20 = 30 fps; several give the average, frames over
    // seconds.
    track.framesPerSecond = track.durations.size() == 1
                                ? static_cast<double>(video.timeScale) / track.durations.front().duration
                                : track.frameCount / track.durationSeconds;
}

std::string DurationsText(const VideoTrack &track) {
    std::string text;
    for (std::size_t i = 0; i < track.durations.size(); ++i) {
        if (i == kListedItems) {
            // The total goes at the end because the list does not open with it: 13 runs print as
            // 12 pairs and then ", ... (13 runs)".
            text += ", ... (" + std::to_string(track.durations.size()) + " runs)";
            break;
        }
        if (i > 0) text += ", ";
        text += std::to_string(track.durations[i].frames) + " x " + std::to_string(track.durations[i].duration);
    }
    return text + " (time scale " + std::to_string(track.timeScale) + ")";
}

std::string KeyFramesText(const QuickTimeVideoTrack &video) {
    // A QuickTime track without a sync sample table has key frames throughout, unlike one whose
    // table is present but empty, which prints as "0 ()".
    if (!video.hasSyncTable) return "all";
    std::string text = std::to_string(video.syncSamples.size()) + " (";
    for (std::size_t i = 0; i < video.syncSamples.size(); ++i) {
        if (i == kListedItems) {
            text += ", ...";
            break;
        }
        if (i > 0) text += ", ";
        text += std::to_string(video.syncSamples[i]);
    }
    return text + ")";
}

}  // namespace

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
    // Must follow the frameCount assignment, which bounds how much of the duration table is used.
    FillTiming(video, track);

    VideoStreamFormat &format = track.format;
    format.codingText = FourCcText(description.format);
    format.width = description.width;
    format.height = description.height;
    format.bitCount = description.depth;
    // Stays empty for Cinepak and for refused tracks, which leaves the palette line out of the
    // facts.
    std::string palette;
    if (description.format == kCinepak && description.depth == 24) {
        format.compression = kCinepak;
    } else if (description.format == kRaw && description.depth == 8) {
        format.compression = 0;
        format.uncompressed = true;
        // Raw rows are padded to an even number of bytes: width 5 gives 6, while width 6 stays 6.
        format.rows.stride = (std::uint32_t{description.width} + 1) & ~std::uint32_t{1};
        format.rows.topDown = true;
        if (description.colourTableId == kQuickTimeColourTableInline) {
            format.palette = description.colourTable;
            palette = "the sample description's colour table (" +
                      Plural(description.colourTableEntries, "entry", "entries") + ")";
        } else {
            // Id -1 asks for the standard table; other ids name tables that
            // are not in the file, for which the standard one stands in.
            format.palette = QuickTimeStandardPalette8();
            palette = "QuickTime's standard 256 colours (colour table id " +
                      std::to_string(description.colourTableId) + ")";
        }
    } else {
        // There is no return here: a refused track still carries its samples, timing and facts, so
        // it can be described though not played.
        track.refusal = "the video track is " + format.codingText + " at depth " + DepthText(description.depth) +
                        ", which dovuplay does not play (it plays 'cvid' at depth 24 and 'raw ' at depth 8)";
    }

    track.facts.push_back({"container", "QuickTime"});
    track.facts.push_back({"format", FourCcText(description.format)});
    if (!description.compressorName.empty()) track.facts.push_back({"compressor", description.compressorName});
    track.facts.push_back({"size", std::to_string(description.width) + "x" + std::to_string(description.height)});
    track.facts.push_back({"depth", DepthText(description.depth)});
    if (!palette.empty()) track.facts.push_back({"palette", palette});
    track.facts.push_back({"frames", std::to_string(track.frameCount)});
    // FillTiming has joined equal neighbours, so more than one run means that the frame duration
    // really changes. A track with no runs takes the other branch.
    if (track.durations.size() > 1) {
        track.facts.push_back({"frame rate", "variable, " + Decimal(track.framesPerSecond) + " fps on average"});
        track.facts.push_back({"frame durations", DurationsText(track)});
    } else {
        track.facts.push_back({"frame rate", Decimal(track.framesPerSecond) + " fps"});
    }
    track.facts.push_back({"duration", Decimal(track.durationSeconds) + " s"});
    track.facts.push_back({"key frames", KeyFramesText(video)});
    if (video.editCount > 0) {
        track.facts.push_back({"edit list", Plural(video.editCount, "edit", "edits") + " (not applied)"});
    }
    if (video.descriptionCount > 1) {
        track.facts.push_back({"sample descriptions", std::to_string(video.descriptionCount) + " (the first is used)"});
    }
    std::string header = movie.headerAfterMedia ? "after the media data" : "before the media data";
    if (movie.compressedHeader) {
        header += ", compressed (zlib, " + std::to_string(movie.inflatedHeaderSize) + " bytes inflated)";
    }
    track.facts.push_back({"movie header", header});
    track.facts.push_back({"chunk offsets", video.chunkOffsets64 ? "64-bit (co64)" : "32-bit (stco)"});
    return track;
}

}  // namespace dovu::host
