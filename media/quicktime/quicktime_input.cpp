#include "media/quicktime/quicktime_input.h"

#include <algorithm>

#include "media/quicktime/mac_forks.h"
#include "media/quicktime/quicktime_forks.h"
#include "platform/four_character_code.h"

namespace dovu::host {

namespace {

constexpr std::uint32_t kCinepak = FourCharacterCode("cvid").littleEndian();
constexpr std::uint32_t kRaw = FourCharacterCode("raw ").littleEndian();
constexpr std::uint32_t kVideo1 = FourCharacterCode("MSVC").littleEndian();
constexpr std::uint32_t kVideo1Cram = FourCharacterCode("CRAM").littleEndian();

// Cinepak at depth 24, or at the grey depths: 40 (8-bit grey), 36 and 34.
// The frames are the same either way (grey streams load their codebooks
// with the grey chunks), and the module is opened for 24-bit pictures.
bool IsCinepakDepth(std::uint16_t depth) { return depth == 24 || depth == 34 || depth == 36 || depth == 40; }

// The atoms that open a movie: its file type, the movie header or the
// media data, space held free, and a preview's note.
bool AtomShaped(ByteSpan bytes) {
    static constexpr FourCharacterCode kFirstAtoms[] = {
        FourCharacterCode("ftyp"), FourCharacterCode("moov"), FourCharacterCode("mdat"), FourCharacterCode("free"),
        FourCharacterCode("skip"), FourCharacterCode("wide"), FourCharacterCode("pnot"), FourCharacterCode("junk"),
    };
    if (!bytes.Has(0, 8)) return false;
    ByteReader64 header = bytes.ReaderAt(0);
    const std::uint32_t size = header.be32();
    const FourCharacterCode type = FourCharacterCode::FromLittleEndian(header.le32());
    if (size >= 2 && size < 8) return false;
    for (const FourCharacterCode &first : kFirstAtoms) {
        if (type == first) return true;
    }
    return false;
}

// A Mac file's forks, in MacBinary (its CRC right, or a header that is
// MacBinary's but for its CRC and no atom), AppleSingle or AppleDouble.
bool MacWrapped(ByteSpan bytes) { return ProbeMacWrapper(bytes, AtomShaped(bytes)) != MacWrapper::None; }

// The file's first bytes are a movie's atoms, or a Mac file's forks.
bool ProbeQuickTime(ByteSpan bytes) { return MacWrapped(bytes) || AtomShaped(bytes); }

std::string Plural(std::uint64_t count, const char *one, const char *many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string PaletteText(const QuickTimeSampleDescription &description) {
    if (description.colourTableId == kQuickTimeColourTableInline) {
        return "the sample description's colour table (" +
               Plural(description.colourTableEntries, "entry", "entries") + ")";
    }
    // Id -1 asks for the standard table; other ids name tables that are not
    // in the file, for which the standard one stands in.
    return "QuickTime's standard 256 colours (colour table id " + std::to_string(description.colourTableId) + ")";
}

std::string KindName(std::uint32_t handlerType) {
    switch (handlerType) {
    case FourCharacterCode("vide").littleEndian(): return "video";
    case FourCharacterCode("soun").littleEndian(): return "audio";
    case FourCharacterCode("text").littleEndian(): return "text";
    case FourCharacterCode("musi").littleEndian(): return "midi";
    case 0: return "unknown";
    default: return FourCharacterCode::FromLittleEndian(handlerType).Quoted();
    }
}

MovieReadResult ReadQuickTimeMovie(ByteSpan bytes, CompanionFiles *companions) {
    if (MacWrapped(bytes)) return ReadWrappedQuickTime(bytes);
    QuickTimeReadResult read = ReadQuickTime(bytes);
    if (read.movie) return {MovieFromQuickTime(*read.movie), ""};
    // A data fork copied without the resource fork that holds its header.
    if (read.mediaWithoutHeader) return ReadQuickTimeWithForkBeside(bytes, companions);
    return {std::nullopt, read.error};
}

void FillTiming(const QuickTimeVideoTrack &video, VideoTrack &track) {
    track.timeScale = video.timeScale;
    // Durations of the frames present; a table that stops short leaves the
    // frames after it at its last duration.
    std::uint64_t left = track.frameCount;
    std::uint64_t units = 0;
    for (const QuickTimeTimeRun &run : video.durations) {
        if (left == 0) break;
        const std::uint32_t frames = static_cast<std::uint32_t>(std::min<std::uint64_t>(run.count, left));
        if (frames == 0) continue;
        if (!track.durations.empty() && track.durations.back().duration == run.duration) {
            track.durations.back().frames += frames;
        } else {
            track.durations.push_back({frames, run.duration});
        }
        units += std::uint64_t{frames} * run.duration;
        left -= frames;
    }
    if (left > 0 && !track.durations.empty()) {
        track.durations.back().frames += static_cast<std::uint32_t>(left);
        units += left * track.durations.back().duration;
    }
    if (video.timeScale == 0 || units == 0) return;
    track.durationSeconds = static_cast<double>(units) / video.timeScale;
    track.framesPerSecond = track.durations.size() == 1
                                ? static_cast<double>(video.timeScale) / track.durations.front().duration
                                : track.frameCount / track.durationSeconds;
    track.frameRate = track.durations.size() == 1
                          ? ReducedRate(video.timeScale, track.durations.front().duration)
                          : ReducedRate(std::uint64_t{track.frameCount} * video.timeScale, units);
}

// 'raw ' pixels of colour: 16 bits of 5-5-5, 24 bits red, green, blue, 32
// bits alpha, red, green, blue.
DirectPixels RawPixelsOf(const QuickTimeSampleDescription &description) {
    switch (description.depth) {
    case 16: return DirectPixels::Rgb555Big;
    case 24: return DirectPixels::Rgb24;
    case 32: return DirectPixels::Xrgb32;
    default: return DirectPixels::None;
    }
}

}  // namespace

const InputFormat kQuickTimeInput = {"QuickTime", "a QuickTime movie", ProbeQuickTime, ReadQuickTimeMovie};

std::string QuickTimeDepthText(std::uint16_t depth) {
    std::string text = std::to_string(depth);
    // Depths above 32 are grey at the depth less 32.
    if (depth > 32 && depth <= 40) text += " (" + std::to_string(depth - 32) + "-bit grey)";
    return text;
}

Movie MovieFromQuickTime(const QuickTimeMovie &quickTime) {
    const QuickTimeVideoTrack &video = quickTime.video;
    const QuickTimeSampleDescription &description = video.description;
    Movie movie;
    movie.container = "QuickTime";
    movie.containerKey = "quicktime";
    movie.soundRead = false;
    VideoTrack &track = movie.video;
    track.number = video.trackNumber;
    track.code = description.format;
    for (const QuickTimeSample &sample : video.samples) {
        track.samples.push_back({TrackSampleKind::Frame, sample.offset, sample.size});
    }
    track.frameCount = static_cast<std::uint32_t>(video.samples.size());
    track.declaredFrames = video.declaredSamples;
    track.declaredBy = "the sample table";
    track.depthText = QuickTimeDepthText(description.depth);
    track.topDown = true;
    track.sampleAspect = ReducedRate(description.pixelAspectH, description.pixelAspectV);
    track.compressor = description.compressorName;
    track.keyFrames = video.hasSyncTable ? std::optional(video.syncSamples) : std::nullopt;
    track.everyFrameKey = !video.hasSyncTable;
    FillTiming(video, track);

    VideoStreamFormat &format = track.format;
    format.codingText = FourCharacterCode::FromLittleEndian(description.format).Quoted();
    format.width = description.width;
    format.height = description.height;
    format.bitCount = description.depth;
    const bool video1 = description.format == kVideo1 || description.format == kVideo1Cram;
    if (description.format == kCinepak && IsCinepakDepth(description.depth)) {
        format.compression = kCinepak;
        format.bitCount = 24;
    } else if (video1 && description.depth == 16) {
        // Video 1 goes to the module the registry names for its code, as
        // AVI's codes do.
        format.compression = description.format;
    } else if ((video1 && description.depth == 8) || (description.format == kRaw && description.depth == 8)) {
        if (video1) {
            format.compression = description.format;
        } else {
            // Rows of indices, top row first, each padded to an even number of bytes.
            format.compression = 0;
            format.uncompressed = true;
            format.rows.stride = (std::uint32_t{description.width} + 1) & ~std::uint32_t{1};
            format.rows.topDown = true;
        }
        track.paletteSource = PaletteText(description);
        if (description.colourTableId == kQuickTimeColourTableInline) {
            format.palette = description.colourTable;
            track.paletteEntries = description.colourTableEntries;
        } else {
            track.paletteEntries = 256;
            // Id -1 asks for the standard table; other ids name tables that
            // are not in the file, for which the standard one stands in.
            format.palette = QuickTimeStandardPalette8();
        }
    } else if (description.format == kRaw && RawPixelsOf(description) != DirectPixels::None) {
        // Colours shown as they are: rows top first, each padded to an even
        // number of bytes, as for 8 bits.
        format.direct = RawPixelsOf(description);
        format.rows.stride = (std::uint32_t{description.width} * DirectPixelBytes(format.direct) + 1) & ~std::uint32_t{1};
        format.rows.topDown = true;
    } else {
        track.refusal = "the video track is " + format.codingText + " at depth " + QuickTimeDepthText(description.depth) +
                        ", which dovuplay does not play (it plays 'cvid' at depth 24 or 40, 'MSVC' and 'CRAM' at "
                        "depth 16 or 8, and 'raw ' at depths 8, 16, 24 and 32)";
    }

    for (const QuickTimeTrackEntry &entry : quickTime.tracks) {
        StreamEntry stream;
        stream.number = entry.number;
        stream.kind = KindName(entry.handlerType);
        if (entry.number == video.trackNumber) {
            stream.compression = description.format;
            stream.width = description.width;
            stream.height = description.height;
            stream.topDown = true;
            stream.depth = description.depth;
            stream.frameRate = track.frameRate;
            stream.played = true;
            std::uint64_t bytes = 0;
            for (const QuickTimeSample &sample : video.samples) bytes += sample.size;
            stream.chunks = static_cast<std::uint32_t>(video.samples.size());
            stream.bytes = bytes;
        }
        movie.streams.push_back(std::move(stream));
    }
    movie.layout.headerAfterMedia = quickTime.headerAfterMedia;
    movie.layout.headerCompressed = quickTime.compressedHeader;
    movie.layout.inflatedHeaderSize = quickTime.inflatedHeaderSize;
    movie.layout.chunkOffsets64 = video.chunkOffsets64;
    movie.layout.edits = video.editCount;
    movie.layout.sampleDescriptions = video.descriptionCount;
    movie.damage = quickTime.damage;
    return movie;
}

}  // namespace dovu::host
