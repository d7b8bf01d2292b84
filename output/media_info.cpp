// SPDX-License-Identifier: BSD-2-Clause
#include "output/media_info.h"

#include <cinttypes>
#include <vector>

#include "media/play_messages.h"
#include "media/sound/sound_codec.h"
#include "platform/four_character_code.h"

namespace dovu::host {

namespace {

using Json = InfoJsonValue;

// Lists in the text stop after this many items.
constexpr std::size_t kListedItems = 12;

// One fact about a file, as the JSON holds it and as the text says it.
struct Fact {
    const char *key;  // nullptr: a line of the text alone
    Json value;
    const char *label;  // nullptr: the JSON alone, or a fact this file lacks
    // Built even when the label is null, so a helper may put a meaningless text here as long as
    // When drops its label.
    std::string text;
};

std::string Decimal(double value) {
    char text[32];
    // Six significant digits with trailing zeros dropped: 30000/1001 comes out as "29.97" and 25.0
    // as "25". From a million up the form turns to an exponent, 1234567 giving "1.23457e+06".
    std::snprintf(text, sizeof text, "%.6g", value);
    return text;
}

std::string Plural(std::uint64_t count, const char *one, const char *many) {
    // Zero takes the plural, as in "0 edits".
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// A four-character code as plain text for JSON ("cvid"), null when zero.
Json CodeJson(std::uint32_t code) {
    // Zero means that no code was given, so it becomes null and not a text made of four zero
    // bytes.
    if (code == 0) return nullptr;
    return FourCharacterCode::FromLittleEndian(code).Text();
}

// The bitmap formats' own constants by their names, other codes as text.
Json CompressionJson(std::uint32_t compression) {
    // Zero is a real value here, plain RGB, so it has to be named before CodeJson could turn it
    // into null.
    switch (compression) {
        case 0: return "BI_RGB";
        case 1: return "BI_RLE8";
        case 2: return "BI_RLE4";
        case 3: return "BI_BITFIELDS";
        default: break;
    }
    // Values from 4 to 255 fill just the lowest byte and would not read as four characters, so
    // they are given as decimal text: 4 becomes "4". The result is a string on every path that
    // gets here, which keeps the key's type steady for scripts.
    if (compression < 256) return std::to_string(compression);
    return CodeJson(compression);
}

// "30000/1001", as ffprobe gives a rate; null when unknown.
Json RateJson(const Rate &rate) {
    if (!rate.known()) return nullptr;
    // Kept as a fraction because 30000/1001 has no exact decimal form; the rounded number goes out
    // under its own key.
    return std::to_string(rate.numerator) + "/" + std::to_string(rate.denominator);
}

// Tests whether the optional holds something, not what it holds: a contained false or 0 is written
// as such, and an empty optional as null, so a script can tell "no" from "not said".
Json OptionalJson(const auto &value) { return value ? Json(*value) : Json(nullptr); }
Json TextJson(const std::string &text) { return text.empty() ? Json(nullptr) : Json(text); }

// "signed 8-bit, planar": how PCM lies where that is not as in a WAV; empty
// where it is.
std::string PcmLayoutText(const std::optional<PcmLayout> &pcm) {
    std::string text;
    if (!pcm) return text;
    // Puts the comma in front of each part but the first, so the parts can be present in any
    // combination.
    const auto add = [&](const std::string &part) { text += (text.empty() ? "" : ", ") + part; };
    // The tests measure against what a WAV holds: unsigned samples at 8 bits, signed ones above
    // that, little-endian, channels interleaved. So signed 16-bit big-endian gives just
    // "big-endian", and signed 16-bit little-endian interleaved gives an empty text.
    if (pcm->bits == 8 && pcm->isSigned) add("signed 8-bit");
    if (pcm->bits > 8 && !pcm->isSigned && !pcm->isFloat) add("unsigned " + std::to_string(pcm->bits) + "-bit");
    // Byte order is left out at 8 bits, where a sample is a single byte and has none.
    if (pcm->bits > 8 && pcm->bigEndian) add("big-endian");
    if (pcm->planar) add("planar (each chunk all of one channel, then the next)");
    return text;
}

std::string DurationsText(const VideoTrack &track) {
    std::string text;
    for (std::size_t i = 0; i < track.durations.size(); ++i) {
        // Reached only when there is a 13th run, so a list of exactly 12 is printed whole. With 13
        // runs, 12 are shown and then ", ... (13 runs)".
        if (i == kListedItems) {
            text += ", ... (" + std::to_string(track.durations.size()) + " runs)";
            break;
        }
        if (i > 0) text += ", ";
        // Each run reads as frames x duration in time scale units: "299 x 1001, 1 x 2002 (time
        // scale 30000)" is 299 frames of 1001/30000 s and one of twice that.
        text += std::to_string(track.durations[i].frames) + " x " + std::to_string(track.durations[i].duration);
    }
    return text + " (time scale " + std::to_string(track.timeScale) + ")";
}

std::string KeyFramesText(const std::vector<std::uint32_t> &frames) {
    // The full count comes first, so it stays right when the list after it is cut short at 12. An
    // empty list gives "0 ()".
    std::string text = std::to_string(frames.size()) + " (";
    for (std::size_t i = 0; i < frames.size(); ++i) {
        if (i == kListedItems) {
            text += ", ...";
            break;
        }
        if (i > 0) text += ", ";
        text += std::to_string(frames[i]);
    }
    return text + ")";
}

// "after the media data, compressed (...)", "the 'moov' resource 128 in
// ._clip.mov (AppleDouble, beside the data fork)".
std::string HeaderText(const ContainerLayout &layout) {
    std::string text;
    const auto add = [&](const std::string &part) { text += (text.empty() ? "" : ", ") + part; };
    // The outer test asks whether the position is known and the inner one which it is; an unknown
    // position adds nothing, where a plain false would claim "before the media data".
    if (layout.headerAfterMedia) add(*layout.headerAfterMedia ? "after the media data" : "before the media data");
    if (layout.headerCompressed.value_or(false)) {
        add("compressed (zlib, " + std::to_string(layout.inflatedHeaderSize) + " bytes inflated)");
    }
    if (!layout.headerSource.empty()) add(layout.headerSource);
    return text;
}

// The label when the fact is there to say, else none.
const char *When(bool present, const char *label) { return present ? label : nullptr; }

void AddPictureFacts(std::vector<Fact> &facts, const VideoTrack &video) {
    const VideoStreamFormat &format = video.format;
    // The JSON value comes from the track's code and the text from the format's own wording, so
    // the two may be worded differently for one fact.
    facts.push_back({"format", CompressionJson(video.code), "format", format.codingText});
    facts.push_back({"handler", CodeJson(format.handler), When(format.handler != 0, "handler"),
                     FourCharacterCode::FromLittleEndian(format.handler).Quoted()});
    facts.push_back({"compressor", TextJson(video.compressor), When(!video.compressor.empty(), "compressor"),
                     video.compressor});
    // Width has no line of its own in the text: the "size" line, carried by the height fact, says
    // both, while the JSON keeps two separate numbers.
    facts.push_back({"width", format.width, nullptr, ""});
    facts.push_back({"height", format.height, "size",
                     std::to_string(format.width) + "x" + std::to_string(format.height) +
                         (video.topDown.value_or(false) ? " (top-down)" : "")});
    // In the JSON an unknown row order is null, while the size line treats unknown like bottom-up
    // and adds nothing.
    facts.push_back({"top_down", OptionalJson(video.topDown), nullptr, ""});
    facts.push_back({"depth", format.bitCount, "depth", video.depthText});
    facts.push_back({"palette", TextJson(video.paletteSource), When(!video.paletteSource.empty(), "palette"),
                     video.paletteSource});
    facts.push_back({"palette_entries", video.paletteEntries, nullptr, ""});
}

void AddTimingFacts(std::vector<Fact> &facts, const VideoTrack &video) {
    facts.push_back({"frames", video.frameCount, "frames",
                     InfoFrameCount(video.frameCount, video.declaredFrames, video.declaredBy)});
    facts.push_back({"declared_frames", video.declaredFrames, nullptr, ""});
    // One run means that all frames last equally long. With two or more the single rate is an
    // average, and the runs are listed on a line of their own.
    const bool variable = video.durations.size() > 1;
    facts.push_back({"frame_rate", RateJson(video.frameRate), "frame rate",
                     variable ? "variable, " + Decimal(video.framesPerSecond) + " fps on average"
                              : Decimal(video.framesPerSecond) + " fps"});
    // One entry serves two purposes: the JSON gets the rate as a number, null when it is not above
    // zero, and the text gets the list of runs, shown only for a variable rate. The runs reach the
    // JSON under "frame_durations" below.
    facts.push_back({"frames_per_second", video.framesPerSecond > 0 ? Json(video.framesPerSecond) : Json(nullptr),
                     When(variable, "frame durations"), variable ? DurationsText(video) : ""});
    // A duration of zero still counts as known when the rate is known, and is then printed as "0
    // s"; with neither, the JSON has null and the text no line.
    const bool timed = video.durationSeconds > 0 || video.frameRate.known();
    facts.push_back({"duration", timed ? Json(video.durationSeconds) : Json(nullptr), When(timed, "duration"),
                     Decimal(video.durationSeconds) + " s"});
    facts.push_back({"time_scale", video.timeScale != 0 ? Json(video.timeScale) : Json(nullptr), nullptr, ""});
    // Started as an array so that a track without runs gives [] and not null. Each run is pushed
    // as a pair, [299, 1001]; two numbers in braces make an inner array.
    Json durations = Json::array();
    for (const FrameDurations &run : video.durations) durations.push_back({run.frames, run.duration});
    facts.push_back({"frame_durations", std::move(durations), nullptr, ""});
    // Under "key_frames" a script can meet three kinds of value: the string "all", an array of
    // frame numbers, or null when the file does not say.
    if (video.everyFrameKey) {
        facts.push_back({"key_frames", "all", "key frames", "all"});
    } else {
        facts.push_back({"key_frames", OptionalJson(video.keyFrames), When(video.keyFrames.has_value(), "key frames"),
                         video.keyFrames ? KeyFramesText(*video.keyFrames) : ""});
    }
}

void AddLayoutFacts(std::vector<Fact> &facts, const ContainerLayout &layout) {
    // Stands in for the text alone; the JSON below uses the optional itself, so no edit list known
    // (null) and a list of none (0) stay apart there.
    const std::uint32_t edits = layout.edits.value_or(0);
    facts.push_back({"edits", OptionalJson(layout.edits), When(edits > 0, "edit list"),
                     Plural(edits, "edit", "edits") + " (not applied)"});
    // Zero means not given, hence null. A single description is the ordinary case and goes to the
    // JSON only; the text speaks up from two on, where the choice of the first matters.
    facts.push_back({"sample_descriptions",
                     layout.sampleDescriptions != 0 ? Json(layout.sampleDescriptions) : Json(nullptr),
                     When(layout.sampleDescriptions > 1, "sample descriptions"),
                     std::to_string(layout.sampleDescriptions) + " (the first is used)"});
    // Compression by itself does not bring up the "movie header" line: the position or the source
    // has to be known, and compression is then added to it.
    const bool headerKnown = layout.headerAfterMedia.has_value() || !layout.headerSource.empty();
    facts.push_back({"header_after_media", OptionalJson(layout.headerAfterMedia), When(headerKnown, "movie header"),
                     headerKnown ? HeaderText(layout) : ""});
    facts.push_back({"header_source", TextJson(layout.headerSource), nullptr, ""});
    facts.push_back({"header_compressed", OptionalJson(layout.headerCompressed), nullptr, ""});
    facts.push_back({"chunk_offsets_64", OptionalJson(layout.chunkOffsets64),
                     When(layout.chunkOffsets64.has_value(), "chunk offsets"),
                     layout.chunkOffsets64.value_or(false) ? "64-bit (co64)" : "32-bit (stco)"});
}

void AddModuleFacts(std::vector<Fact> &facts, const ModuleFacts &module) {
    const std::string where = module.path.empty() ? "not installed" : module.path;
    facts.push_back({"refusal", TextJson(module.refusal), When(!module.refusal.empty(), "not played"), module.refusal});
    // The order of the tests matters: frames shown as they are need no module, so an empty name
    // must not turn them into "none". A named module without a path reads "name (not installed)".
    const std::string name = module.shownAsIs      ? "uncompressed, shown as it is"
                             : module.name.empty() ? "none"
                                                   : module.name + " (" + where + ")";
    facts.push_back({"module", TextJson(module.name), "module", name});
    facts.push_back({"module_path", TextJson(module.path), nullptr, ""});
    facts.push_back({"chosen_by", TextJson(module.chosenBy), When(!module.chosenBy.empty(), "chosen by"),
                     module.chosenBy});
    facts.push_back({"codec_name", TextJson(module.codecName), When(!module.codecName.empty(), "codec name"),
                     module.codecName});
    facts.push_back({"colour_conversion", TextJson(module.colourConversion),
                     When(!module.colourConversion.empty(), "colour conversion"), module.colourConversion});
}

// The order of these calls is the order of both outputs, since the JSON type keeps its keys as
// inserted. Moving a fact moves it for people and for scripts alike.
std::vector<Fact> Facts(const std::string &input, const Movie &movie, const ModuleFacts &module) {
    std::vector<Fact> facts;
    facts.push_back({"file", input, "file", input});
    facts.push_back({"container", movie.containerKey, "container",
                     movie.container + (movie.layout.version.empty() ? "" : " " + movie.layout.version)});
    facts.push_back({"container_version", TextJson(movie.layout.version), nullptr, ""});
    // Marks where the video's facts begin, so that they can be blanked as a block below. A new
    // video fact belongs between here and that loop, and a fact that holds for sound files as well
    // belongs outside.
    const std::size_t videoFacts = facts.size();
    facts.push_back({"video_stream", movie.video.number, nullptr, ""});
    AddPictureFacts(facts, movie.video);
    AddTimingFacts(facts, movie.video);
    // Has to run before the layout and module facts are added, which stay valid without video. The
    // keys remain with null values, so a script finds the same set for every file; without this a
    // compression code of 0 would claim "BI_RGB".
    if (!movie.video.present) {
        // A file of sound alone: the video's facts are null, and the text leaves them out.
        for (std::size_t i = videoFacts; i < facts.size(); ++i) {
            facts[i].value = nullptr;
            facts[i].label = nullptr;
        }
    }
    AddLayoutFacts(facts, movie.layout);
    AddModuleFacts(facts, module);
    // Has no label, so the damage reaches the JSON but not this text.
    facts.push_back({"damage", TextJson(movie.damage), nullptr, ""});
    return facts;
}

const AudioTrack *AudioOf(const StreamEntry &stream, const Movie &movie) {
    // The index is checked against the list before use; a stream without an audio track, or with
    // an index past the end, gives null, and both callers test for that.
    return stream.audioTrack && *stream.audioTrack < movie.audio.size() ? &movie.audio[*stream.audioTrack] : nullptr;
}

Json StreamJson(const StreamEntry &stream, const Movie &movie) {
    // Starts as null and becomes an object at the first key assigned.
    Json json;
    json["index"] = stream.number;
    json["kind"] = stream.kind;
    const AudioTrack *audio = AudioOf(stream, movie);
    if (stream.kind == "video") {
        json["handler"] = CodeJson(stream.handler);
        json["format"] = CompressionJson(stream.compression);
        json["width"] = stream.width;
        json["height"] = stream.height;
        json["top_down"] = stream.topDown;
        json["depth"] = stream.depth;
        json["frame_rate"] = RateJson(stream.frameRate);
        json["played"] = stream.played;
        // The frame count and palette are taken from the movie's video track, which describes the
        // played stream; another video stream must not borrow them.
        if (stream.played) {
            json["frames"] = movie.video.frameCount;
            json["palette_entries"] = movie.video.paletteEntries;
        }
    } else if (audio != nullptr && audio->hasFormat) {
        // A tag of 0 is written as 0 when the container identifies sound by such tags, and as null
        // when it uses another kind of code and no tag was set.
        const bool tagged = audio->codeFamily == AudioCodeFamily::WaveFormatTag || audio->formatTag != 0;
        json["format_tag"] = tagged ? Json(audio->formatTag) : Json(nullptr);
        json["format_code"] =
            audio->codeFamily == AudioCodeFamily::FourCharacterCode ? CodeJson(audio->code) : Json(nullptr);
        json["format"] = TextJson(audio->formatName);
        json["pcm_layout"] = TextJson(PcmLayoutText(audio->pcm));
        json["channels"] = audio->channels;
        json["sample_rate"] = audio->sampleRate;
        json["bits_per_sample"] = audio->bitsPerSample;
        json["block_align"] = audio->blockAlign;
        json["bytes_per_second"] = audio->bytesPerSecond;
        json["duration"] = audio->durationSeconds > 0 ? Json(audio->durationSeconds) : Json(nullptr);
        json["priming_frames"] = audio->primingFrames;
        const AudioDecoding decoding = DescribeAudioDecoding(*audio);
        json["codec"] = TextJson(decoding.decoder);
        json["decodes_to"] = TextJson(decoding.pcm);
        json["decoder_refusal"] = TextJson(decoding.refusal);
    }
    // Unlike the unknown values above, a missing chunk or byte count leaves its key out
    // altogether.
    if (stream.chunks) json["chunks"] = *stream.chunks;
    if (stream.bytes) json["bytes"] = *stream.bytes;
    return json;
}

std::string DescribeStream(const StreamEntry &stream, const Movie &movie) {
    std::string text = "stream " + std::to_string(stream.number) + ": " + stream.kind;
    // snprintf cuts a longer text to fit, so a long codec name can shorten the part it is in but
    // not run past the end; the parts appended to the string later are not limited.
    char buffer[160];
    const AudioTrack *audio = AudioOf(stream, movie);
    if (stream.kind == "video") {
        std::snprintf(buffer, sizeof buffer, ", %s, %" PRId64 "x%" PRId64 ", %u bits",
                      CompressionText(stream.compression).c_str(), stream.width, stream.height, unsigned{stream.depth});
        text += buffer;
    } else if (audio != nullptr && audio->hasFormat) {
        std::snprintf(buffer, sizeof buffer, ", %s, %u channel%s, %" PRIu32 " Hz", audio->codeText.c_str(),
                      unsigned{audio->channels}, audio->channels == 1 ? "" : "s", audio->sampleRate);
        text += buffer;
        // A container that does not say how many bits a sample holds (FILM's ADX) leaves 0.
        if (audio->bitsPerSample > 0) text += ", " + std::to_string(audio->bitsPerSample) + " bits";
        text += ", block align " + std::to_string(audio->blockAlign);
        if (const std::string layout = PcmLayoutText(audio->pcm); !layout.empty()) text += ", " + layout;
        if (audio->durationSeconds > 0) text += ", " + Decimal(audio->durationSeconds) + " s";
        if (audio->primingFrames > 0)
            text += ", " + std::to_string(audio->primingFrames) + " frames of priming skipped";
        const AudioDecoding decoding = DescribeAudioDecoding(*audio);
        // A refusal replaces the decoder and its output format, so a line says either what the
        // sound decodes to or why it does not.
        text += decoding.refusal.empty() ? ", decodes to " + decoding.pcm + " (" + decoding.decoder + ")"
                                         : ", not decoded: " + decoding.refusal;
    } else if (audio != nullptr) {
        text += ", no format";
    }
    // Video sizes are left to the JSON; the text gives bytes for the other streams, including
    // kinds that got no details above.
    if (stream.kind != "video" && stream.bytes) text += ", " + std::to_string(*stream.bytes) + " bytes";
    return text + (stream.played ? " (played)" : "");
}

}  // namespace

bool PrintInfoText(std::FILE *out, const std::string &input, const Movie &movie, const ModuleFacts &module) {
    bool ok = true;
    for (const Fact &fact : Facts(input, movie, module)) {
        // The write stands before "&& ok", so every line is still attempted after one has failed,
        // and the failure is remembered.
        if (fact.label != nullptr) ok = std::fprintf(out, "%s: %s\n", fact.label, fact.text.c_str()) >= 0 && ok;
    }
    for (const StreamEntry &stream : movie.streams) {
        ok = std::fprintf(out, "%s\n", DescribeStream(stream, movie).c_str()) >= 0 && ok;
    }
    // Output is buffered, so a full disk may show up only at the flush; it runs first here
    // whatever happened before, and its result counts too.
    return std::fflush(out) == 0 && ok;
}

InfoJsonValue InfoJson(const std::string &input, const Movie &movie, const ModuleFacts &module) {
    Json json;
    // The loop keeps the temporary list alive to its end, and nothing reads it again, so the
    // values can be moved out instead of copied.
    for (Fact &fact : Facts(input, movie, module)) {
        if (fact.key != nullptr) json[fact.key] = std::move(fact.value);
    }
    // An explicit array, so that a file without streams has [] here and not null.
    Json streams = Json::array();
    for (const StreamEntry &stream : movie.streams) streams.push_back(StreamJson(stream, movie));
    json["streams"] = std::move(streams);
    return json;
}

InfoJsonValue InfoJsonError(const std::string &input, const std::string &error) {
    Json json;
    json["file"] = input;
    // The message without the file name it begins with.
    const std::string prefix = input + ": ";
    // Searching backwards from position 0 can match only at the very start, so this is a "begins
    // with" test: for "a.avi", "a.avi: no header" becomes "no header", and a message that merely
    // mentions the name later stays whole.
    json["error"] = error.rfind(prefix, 0) == 0 ? error.substr(prefix.size()) : error;
    return json;
}

std::string DumpInfoJson(const InfoJsonValue &json) { return json.dump(2, ' ', false, Json::error_handler_t::replace); }

}  // namespace dovu::host
