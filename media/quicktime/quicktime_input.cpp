// SPDX-License-Identifier: BSD-2-Clause
#include "media/quicktime/quicktime_input.h"

#include <algorithm>
#include <cmath>

#include "media/audio_format.h"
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
        return "the sample description's colour table (" + Plural(description.colourTableEntries, "entry", "entries") +
               ")";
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

constexpr std::uint32_t Code(const char *text) { return FourCharacterCode(text).littleEndian(); }

// The WAVE format tag of an 'ms' code: its last two characters, first the high byte.
std::uint16_t WaveTagOf(std::uint32_t format) {
    if ((format & 0xFFFF) != ('m' | ('s' << 8))) return 0;
    return static_cast<std::uint16_t>(((format >> 16) & 0xFF) << 8 | format >> 24);
}

// "IMA ADPCM", ...; empty for a format not known here.
std::string SoundFormatName(std::uint32_t format) {
    if (const std::uint16_t tag = WaveTagOf(format); tag != 0) return AudioFormatName(tag);
    switch (format) {
        case Code("raw "):
        case Code("NONE"):
        case Code("twos"):
        case Code("sowt"):
        case Code("in24"):
        case Code("in32"):
        case Code("lpcm"): return "PCM";
        case Code("fl32"):
        case Code("fl64"): return "IEEE float";
        case Code("ima4"): return "IMA ADPCM";
        case Code("MAC3"): return "MACE 3:1";
        case Code("MAC6"): return "MACE 6:1";
        case Code("ulaw"): return "\xc2\xb5-law";
        case Code("alaw"): return "A-law";
        case Code(".mp3"): return "MPEG layer 3";
        case Code("agsm"): return "GSM 6.10";
        case Code("QDM2"): return "QDesign Music 2";
        case Code("QDMC"): return "QDesign Music";
        case Code("Qclp"): return "QCELP";
        default: return "";
    }
}

// How many of the video track's samples lie before `offset` in the file.
std::size_t VideoSamplesBefore(const std::vector<std::uint64_t> &videoOffsets, std::uint64_t offset) {
    return static_cast<std::size_t>(std::lower_bound(videoOffsets.begin(), videoOffsets.end(), offset) -
                                    videoOffsets.begin());
}

// The model's track of a sound track, its packets placed among the video's samples.
AudioTrack AudioTrackOf(const QuickTimeSoundTrack &sound, const std::vector<std::uint64_t> &videoOffsets,
                        std::vector<std::string> &notes) {
    const QuickTimeSoundDescription &description = sound.description;
    AudioTrack track;
    track.number = sound.trackNumber;
    track.codeFamily = AudioCodeFamily::FourCharacterCode;
    track.code = description.format;
    track.formatName = SoundFormatName(description.format);
    const std::string quoted = FourCharacterCode::FromLittleEndian(description.format).Quoted();
    track.codeText = track.formatName.empty() ? quoted : track.formatName + " (" + quoted + ")";
    track.formatTag = WaveTagOf(description.format);
    track.pcm = QuickTimePcmLayout(description);
    track.channels = description.channels;
    const double rate = std::round(description.sampleRate);
    track.sampleRate = rate >= 1 && rate < 1e9 ? static_cast<std::uint32_t>(rate) : 0;
    track.hasFormat = sound.described && track.channels != 0 && track.sampleRate != 0;
    track.bitsPerSample = track.pcm ? track.pcm->bits : description.sampleSize;
    const QuickTimeSoundPacking packing = QuickTimeSoundPackingOf(description);
    if (packing.constant()) {
        track.blockAlign = static_cast<std::uint16_t>(std::min<std::uint32_t>(packing.bytesPerPacket, 0xFFFF));
        track.bytesPerSecond =
            static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t{track.sampleRate} *
                                                                   packing.bytesPerPacket / packing.framesPerPacket,
                                                               0xFFFFFFFF));
    }
    // An 'ms' code's own WAVEFORMATEX: tag, channels, rate, bytes a second,
    // block align, bits, and the size of what follows.
    ByteReader64 waveFormat(description.waveFormat.data(), description.waveFormat.size());
    if (track.formatTag != 0 && waveFormat.has(18)) {
        waveFormat.seek(8);
        track.bytesPerSecond = waveFormat.le32();
        track.blockAlign = waveFormat.le16();
        track.bitsPerSample = waveFormat.le16();
        const std::uint16_t extra = waveFormat.le16();
        const std::uint64_t present = std::min<std::uint64_t>(extra, waveFormat.remaining());
        const std::uint8_t *bytes = waveFormat.bytes(present);
        track.extradata.assign(bytes, bytes + present);
    } else if (description.format == Code("QDM2") || description.format == Code("QDMC")) {
        // QDesign's decoders find their settings in the 'wave' atom.
        track.extradata = description.wave;
    }
    std::uint64_t units = 0;
    for (const QuickTimeSoundPacket &packet : sound.packets) {
        track.packets.push_back({packet.offset, packet.size, VideoSamplesBefore(videoOffsets, packet.offset),
                                 packet.duration});
        track.bytes += packet.size;
        units += packet.duration;
    }
    if (sound.timeScale != 0) {
        track.timeUnits = ReducedRate(sound.timeScale, 1);
        track.durationSeconds = static_cast<double>(units) / sound.timeScale;
        if (sound.editMediaTime) {
            // Held to 2^48 frames (over 100 years at 96 kHz), which the
            // decoder can add to a time: a media time past the sound skips it all.
            const double frames = static_cast<double>(*sound.editMediaTime) * track.sampleRate / sound.timeScale;
            track.primingFrames = static_cast<std::uint64_t>(std::llround(std::min(frames, 0x1p48)));
        }
    }
    const std::string name = "stream " + std::to_string(sound.trackNumber) + " (sound)";
    if (sound.emptyEdits > 0) {
        notes.push_back(name + ": " + std::to_string(sound.emptyEdits) + " empty edit" +
                        (sound.emptyEdits == 1 ? "" : "s") + " before its media, not applied");
    }
    const std::uint32_t applied = sound.emptyEdits + (sound.editMediaTime ? 1 : 0);
    if (sound.editCount > applied) {
        notes.push_back(name + ": " + std::to_string(sound.editCount - applied) + " edit" +
                        (sound.editCount - applied == 1 ? "" : "s") + " after the first, not applied");
    }
    return track;
}

MovieReadResult ReadQuickTimeMovie(ByteSpan bytes, CompanionFiles *companions, MovieUse) {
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
        format.rows.stride =
            (std::uint32_t{description.width} * DirectPixelBytes(format.direct) + 1) & ~std::uint32_t{1};
        format.rows.topDown = true;
    } else {
        track.refusal = "the video track is " + format.codingText + " at depth " +
                        QuickTimeDepthText(description.depth) +
                        ", which dovuplay does not play (it plays 'cvid' at depth 24 or 40, 'MSVC' and 'CRAM' at "
                        "depth 16 or 8, and 'raw ' at depths 8, 16, 24 and 32)";
    }

    std::vector<std::uint64_t> videoOffsets;
    for (const TrackSample &sample : track.samples) videoOffsets.push_back(sample.offset);
    std::sort(videoOffsets.begin(), videoOffsets.end());
    for (const QuickTimeTrackEntry &entry : quickTime.tracks) {
        StreamEntry stream;
        stream.number = entry.number;
        stream.kind = KindName(entry.handlerType);
        for (const QuickTimeSoundTrack &sound : quickTime.sound) {
            if (sound.trackNumber != entry.number) continue;
            stream.audioTrack = movie.audio.size();
            movie.audio.push_back(AudioTrackOf(sound, videoOffsets, movie.notes));
            stream.chunks = static_cast<std::uint32_t>(sound.packets.size());
            stream.bytes = movie.audio.back().bytes;
        }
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
