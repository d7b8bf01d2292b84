#include "output/media_info.h"

#include <cinttypes>

#include <nlohmann/json.hpp>

#include "media/audio_format.h"
#include "media/avi/avi_reader.h"
#include "playback/play_messages.h"
#include "platform/four_character_code.h"

namespace dovu::host {

namespace {

using Json = nlohmann::ordered_json;

std::int64_t Rows(std::int32_t height) { return height < 0 ? -std::int64_t{height} : height; }

std::string KindName(const AviStreamInfo &stream) {
    switch (stream.type) {
    case FourCharacterCode("vids").avi(): return "video";
    case FourCharacterCode("auds").avi(): return "audio";
    case FourCharacterCode("txts").avi(): return "text";
    case FourCharacterCode("mids").avi(): return "midi";
    case 0: return "unknown";
    default: return FourCharacterCode::FromAvi(stream.type).Quoted();
    }
}

// A four-character code as plain text for JSON ("cvid"), null when zero.
Json CodeJson(std::uint32_t code) {
    if (code == 0) return nullptr;
    std::string text = FourCharacterCode::FromAvi(code).Quoted();
    return text.substr(1, text.size() - 2);
}

// The bitmap formats' own constants by their names, other codes as text.
Json CompressionJson(std::uint32_t compression) {
    switch (compression) {
    case 0: return "BI_RGB";
    case 1: return "BI_RLE8";
    case 2: return "BI_RLE4";
    case 3: return "BI_BITFIELDS";
    default: break;
    }
    if (compression < 256) return std::to_string(compression);
    return CodeJson(compression);
}

double StreamRate(const AviStreamInfo &stream) {
    return stream.scale == 0 ? 0.0 : static_cast<double>(stream.rate) / stream.scale;
}

Json StreamJson(const AviStreamInfo &stream, const AviFile &file) {
    Json json;
    json["index"] = stream.number;
    json["kind"] = KindName(stream);
    if (stream.isVideo()) {
        json["handler"] = CodeJson(stream.handler);
        const bool played = stream.number == file.video.streamNumber;
        json["compression"] = CompressionJson(stream.compression);
        json["width"] = stream.width;
        json["height"] = Rows(stream.height);
        json["top_down"] = stream.height < 0;
        json["bit_count"] = stream.bitCount;
        json["frame_rate"] = played ? file.video.framesPerSecond() : StreamRate(stream);
        json["played"] = played;
        if (played) {
            json["frames"] = file.frameCount;
            json["palette_entries"] = file.video.paletteEntries;
        }
    } else if (stream.isAudio() && stream.hasAudioFormat) {
        const std::string name = AudioFormatName(stream.formatTag);
        json["format_tag"] = stream.formatTag;
        json["format"] = name.empty() ? Json(nullptr) : Json(name);
        json["channels"] = stream.channels;
        json["sample_rate"] = stream.samplesPerSecond;
        json["bits_per_sample"] = stream.bitsPerSample;
        json["block_align"] = stream.blockAlign;
        json["bytes_per_second"] = stream.bytesPerSecond;
    }
    if (!stream.isVideo() || stream.number == file.video.streamNumber) {
        json["chunks"] = stream.chunkCount;
        json["bytes"] = stream.chunkBytes;
    }
    return json;
}

std::string Dump(const Json &json) { return json.dump(2, ' ', false, Json::error_handler_t::replace); }

}  // namespace

std::string DescribeStream(const AviStreamInfo &stream) {
    std::string text = "stream " + std::to_string(stream.number) + ": " + KindName(stream);
    char buffer[160];
    if (stream.isVideo()) {
        std::snprintf(buffer, sizeof buffer, ", %s, %" PRId32 "x%" PRId64 ", %u bits",
                      CompressionText(stream.compression).c_str(), stream.width, Rows(stream.height),
                      unsigned{stream.bitCount});
        text += buffer;
    } else if (stream.isAudio() && stream.hasAudioFormat) {
        std::snprintf(buffer, sizeof buffer, ", %s, %u channel%s, %" PRIu32 " Hz, %u bits, block align %u",
                      AudioFormatText(stream.formatTag).c_str(), unsigned{stream.channels},
                      stream.channels == 1 ? "" : "s",
                      stream.samplesPerSecond, unsigned{stream.bitsPerSample}, unsigned{stream.blockAlign});
        text += buffer;
    } else if (stream.isAudio()) {
        text += ", no format";
    }
    if (!stream.isVideo()) text += ", " + std::to_string(stream.chunkBytes) + " bytes";
    return text;
}

void PrintInfoText(std::FILE *out, const std::string &input, const AviFile &file, const ModuleFacts &module) {
    const AviVideoFormat &video = file.video;
    std::fprintf(out, "file: %s\n", input.c_str());
    std::fprintf(out, "fourcc: %s\n", CompressionText(video.compression).c_str());
    const std::string handler = video.handler == 0 ? "none" : FourCharacterCode::FromAvi(video.handler).Quoted();
    std::fprintf(out, "handler: %s\n", handler.c_str());
    std::fprintf(out, "size: %" PRId32 "x%" PRId64 "%s\n", video.width, Rows(video.height),
                 video.topDown() ? " (top-down)" : "");
    std::fprintf(out, "bit count: %u\n", video.bitCount);
    std::fprintf(out, "palette entries: %u\n", video.paletteEntries);
    std::fprintf(out, "frames: %s\n", InfoFrameCount(file.frameCount, video.declaredFrames).c_str());
    std::fprintf(out, "frame rate: %.6g fps\n", video.framesPerSecond());
    PrintModuleFacts(out, module);
    for (const AviStreamInfo &stream : file.streams) {
        const bool played = stream.isVideo() && stream.number == video.streamNumber;
        std::fprintf(out, "%s%s\n", DescribeStream(stream).c_str(), played ? " (played)" : "");
    }
    std::fflush(out);
}

void PrintModuleFacts(std::FILE *out, const ModuleFacts &module) {
    const std::string where = module.path.empty() ? "not installed" : module.path;
    std::fprintf(out, "module: %s\n", module.name.empty() ? "none" : (module.name + " (" + where + ")").c_str());
    std::fprintf(out, "chosen by: %s\n", module.chosenBy.c_str());
    if (!module.codecName.empty()) std::fprintf(out, "codec name: %s\n", module.codecName.c_str());
    if (!module.colourConversion.empty()) {
        std::fprintf(out, "colour conversion: %s\n", module.colourConversion.c_str());
    }
}

void AddModuleFacts(Json &json, const ModuleFacts &module) {
    json["module"] = module.name.empty() ? Json(nullptr) : Json(module.name);
    json["module_path"] = module.path.empty() ? Json(nullptr) : Json(module.path);
    json["chosen_by"] = module.chosenBy;
    json["codec_name"] = module.codecName.empty() ? Json(nullptr) : Json(module.codecName);
    json["colour_conversion"] = module.colourConversion.empty() ? Json(nullptr) : Json(module.colourConversion);
}

std::string InfoJson(const std::string &input, const AviFile &file, const ModuleFacts &module) {
    const AviVideoFormat &video = file.video;
    Json json;
    json["file"] = input;
    json["container"] = "avi";
    json["video_stream"] = video.streamNumber;
    json["compression"] = CompressionJson(video.compression);
    json["handler"] = CodeJson(video.handler);
    json["width"] = video.width;
    json["height"] = Rows(video.height);
    json["top_down"] = video.topDown();
    json["bit_count"] = video.bitCount;
    json["palette_entries"] = video.paletteEntries;
    json["frames"] = file.frameCount;
    json["declared_frames"] = video.declaredFrames;
    json["frame_rate"] = video.framesPerSecond();
    AddModuleFacts(json, module);
    json["damage"] = file.damage.empty() ? Json(nullptr) : Json(file.damage);
    Json streams = Json::array();
    for (const AviStreamInfo &stream : file.streams) streams.push_back(StreamJson(stream, file));
    json["streams"] = std::move(streams);
    return Dump(json);
}

std::string InfoJsonError(const std::string &input, const std::string &error) {
    Json json;
    json["file"] = input;
    // The message without the file name it begins with.
    const std::string prefix = input + ": ";
    json["error"] = error.rfind(prefix, 0) == 0 ? error.substr(prefix.size()) : error;
    return Dump(json);
}

}  // namespace dovu::host
