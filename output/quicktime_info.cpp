/*
 * Turns an already parsed QuickTime movie and its video track into a report, either as "label:
 * value" lines or as JSON. The text path first builds its lines as a list, then prints them and
 * the module's facts after them. The JSON path fills one object straight from the same fields,
 * with numbers left as numbers. Both share the palette test, so they agree on when a palette is
 * mentioned. No state is kept between calls.
 */
#include "output/quicktime_info.h"

#include <nlohmann/json.hpp>

#include "media/quicktime/quicktime_track.h"
#include "platform/four_character_code.h"

namespace dovu::host {

namespace {

using Json = nlohmann::ordered_json;

// Lists in the text stop after this many items.
constexpr std::size_t kListedItems = 12;

// Six significant digits with trailing zeros dropped: 29.97002997 gives "29.97" and 25.0 gives
// "25". The longest such text, exponent included, fits well within the 32 bytes.
std::string Decimal(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", value);
    return text;
}

// Zero takes the plural: "0 edits", "1 edit", "2 edits".
std::string Plural(std::uint64_t count, const char *one, const char *many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// The code as plain text ("cvid"), for JSON.
std::string CodeText(std::uint32_t code) {
    // Relies on Quoted() putting exactly one character on each side: a quoted cvid is 6
    // characters, of which substr(1, 4) keeps the middle four.
    const std::string text = FourCharacterCode::FromAvi(code).Quoted();
    return text.substr(1, text.size() - 2);
}

// A refused track gets no palette line even when its format is uncompressed.
bool PlaysWithPalette(const VideoTrack &track) { return track.refusal.empty() && track.format.uncompressed; }

std::string PaletteText(const QuickTimeSampleDescription &description) {
    if (description.colourTableId == kQuickTimeColourTableInline) {
        return "the sample description's colour table (" +
               Plural(description.colourTableEntries, "entry", "entries") + ")";
    }
    // Id -1 asks for the standard table; other ids name tables that are not
    // in the file, for which the standard one stands in.
    return "QuickTime's standard 256 colours (colour table id " + std::to_string(description.colourTableId) + ")";
}

// Each run reads "frames x duration", the duration in units of the time scale: runs of 10 frames
// at 100 and 1 frame at 200 give "10 x 100, 1 x 200 (time scale 600)".
std::string DurationsText(const VideoTrack &track) {
    std::string text;
    for (std::size_t i = 0; i < track.durations.size(); ++i) {
        // Tested before the separator is added, so exactly 12 runs print in full, while 13 print
        // the first 12 and then ", ... (13 runs)".
        if (i == kListedItems) {
            text += ", ... (" + std::to_string(track.durations.size()) + " runs)";
            break;
        }
        if (i > 0) text += ", ";
        text += std::to_string(track.durations[i].frames) + " x " + std::to_string(track.durations[i].duration);
    }
    return text + " (time scale " + std::to_string(track.timeScale) + ")";
}

// In QuickTime a track without a sync sample table has only key frames, hence "all". A table that
// is present but empty is a different case and gives "0 ()". The total comes first, so a list cut
// short still tells how many there are.
std::string KeyFramesText(const QuickTimeVideoTrack &video) {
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

std::string HeaderText(const QuickTimeMovie &movie) {
    std::string text = movie.headerAfterMedia ? "after the media data" : "before the media data";
    if (movie.compressedHeader) {
        text += ", compressed (zlib, " + std::to_string(movie.inflatedHeaderSize) + " bytes inflated)";
    }
    return text;
}

}  // namespace

// The order of the push_back calls is the order of the printed lines.
std::vector<InfoLine> QuickTimeInfoLines(const QuickTimeMovie &movie, const VideoTrack &track) {
    const QuickTimeVideoTrack &video = movie.video;
    const QuickTimeSampleDescription &description = video.description;
    std::vector<InfoLine> lines;
    lines.push_back({"container", "QuickTime"});
    lines.push_back({"format", FourCharacterCode::FromAvi(description.format).Quoted()});
    if (!description.compressorName.empty()) lines.push_back({"compressor", description.compressorName});
    lines.push_back({"size", std::to_string(description.width) + "x" + std::to_string(description.height)});
    lines.push_back({"depth", QuickTimeDepthText(description.depth)});
    if (PlaysWithPalette(track)) lines.push_back({"palette", PaletteText(description)});
    std::string frames = std::to_string(track.frameCount);
    // Both counts appear only where they differ, as in "98 (the sample table lists 100)".
    if (video.declaredSamples != track.frameCount) {
        frames += " (the sample table lists " + std::to_string(video.declaredSamples) + ")";
    }
    lines.push_back({"frames", frames});
    // One run means that all frames last equally long; from two runs on, the rate is only an
    // average and the runs are listed as well.
    if (track.durations.size() > 1) {
        lines.push_back({"frame rate", "variable, " + Decimal(track.framesPerSecond) + " fps on average"});
        lines.push_back({"frame durations", DurationsText(track)});
    } else {
        lines.push_back({"frame rate", Decimal(track.framesPerSecond) + " fps"});
    }
    lines.push_back({"duration", Decimal(track.durationSeconds) + " s"});
    lines.push_back({"key frames", KeyFramesText(video)});
    if (video.editCount > 0) lines.push_back({"edit list", Plural(video.editCount, "edit", "edits") + " (not applied)"});
    if (video.descriptionCount > 1) {
        lines.push_back({"sample descriptions", std::to_string(video.descriptionCount) + " (the first is used)"});
    }
    lines.push_back({"movie header", HeaderText(movie)});
    lines.push_back({"chunk offsets", video.chunkOffsets64 ? "64-bit (co64)" : "32-bit (stco)"});
    return lines;
}

void PrintQuickTimeInfoText(std::FILE *out, const std::string &input, const QuickTimeMovie &movie,
                            const VideoTrack &track, const ModuleFacts &module) {
    std::fprintf(out, "file: %s\n", input.c_str());
    for (const InfoLine &line : QuickTimeInfoLines(movie, track)) {
        std::fprintf(out, "%s: %s\n", line.label.c_str(), line.value.c_str());
    }
    PrintModuleFacts(out, module);
    // Hands the text on now, so that none of it waits in the stream's buffer after the return.
    std::fflush(out);
}

// The ordered JSON type keeps keys as they are inserted, so the order of these assignments is the
// order in the output.
std::string QuickTimeInfoJson(const std::string &input, const QuickTimeMovie &movie, const VideoTrack &track,
                              const ModuleFacts &module) {
    const QuickTimeVideoTrack &video = movie.video;
    const QuickTimeSampleDescription &description = video.description;
    Json json;
    json["file"] = input;
    json["container"] = "quicktime";
    json["video_track"] = video.trackNumber;
    json["format"] = CodeText(description.format);
    json["compressor"] = description.compressorName;
    json["width"] = description.width;
    json["height"] = description.height;
    json["depth"] = description.depth;
    // For other tracks both palette keys are absent rather than null.
    if (PlaysWithPalette(track)) {
        json["palette"] = description.colourTableId == kQuickTimeColourTableInline ? "colour table" : "standard";
        json["palette_entries"] = description.colourTableId == kQuickTimeColourTableInline
                                      ? description.colourTableEntries
                                      : 256;
    }
    json["frames"] = track.frameCount;
    json["declared_frames"] = video.declaredSamples;
    json["frame_rate"] = track.framesPerSecond;
    json["duration"] = track.durationSeconds;
    json["time_scale"] = track.timeScale;
    // Starts as an array so that a track without runs gives [] and not null.
    Json durations = Json::array();
    // Two numbers in braces become a nested array, [frames, duration]. Unlike the text, the list
    // is not cut at kListedItems.
    for (const FrameDurations &run : track.durations) durations.push_back({run.frames, run.duration});
    json["frame_durations"] = std::move(durations);
    // Null means there is no sync table, so every frame is a key frame; an array, even an empty
    // one, is the table's own content.
    json["key_frames"] = video.hasSyncTable ? Json(video.syncSamples) : Json(nullptr);
    json["edits"] = video.editCount;
    json["header_after_media"] = movie.headerAfterMedia;
    json["header_compressed"] = movie.compressedHeader;
    json["chunk_offsets_64"] = video.chunkOffsets64;
    json["refusal"] = track.refusal.empty() ? Json(nullptr) : Json(track.refusal);
    AddModuleFacts(json, module);
    json["damage"] = movie.damage.empty() ? Json(nullptr) : Json(movie.damage);
    // File and compressor names may hold bytes that are not valid UTF-8. With the default handler
    // dump() would throw on them; "replace" writes U+FFFD instead. The indent is two spaces, and
    // non-ASCII characters stay unescaped.
    return json.dump(2, ' ', false, Json::error_handler_t::replace);
}

}  // namespace dovu::host
