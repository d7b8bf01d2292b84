// SPDX-License-Identifier: BSD-2-Clause
#include "media/avi/avi_input.h"

#include <algorithm>
#include <climits>

#include "media/audio_format.h"

#include "platform/four_character_code.h"

namespace dovu::host {

namespace {

// Only the first four bytes decide. Both sides hold the code with its first character in the
// lowest byte, so a match is the number 0x46464952.
bool ProbeAvi(ByteSpan bytes) {
    // Every RIFF file goes to the AVI reader, which names the other forms.
    return bytes.ReaderAt(0).le32() == FourCharacterCode("RIFF").littleEndian();
}

// The cases compare stream.type in its little-endian form, as it was read from the file. A type of
// zero becomes "unknown"; any other unlisted code is shown as itself, in quotes.
std::string KindName(const AviStreamInfo &stream) {
    switch (stream.type) {
        case FourCharacterCode("vids").littleEndian(): return "video";
        case FourCharacterCode("auds").littleEndian(): return "audio";
        case FourCharacterCode("txts").littleEndian(): return "text";
        case FourCharacterCode("mids").littleEndian(): return "midi";
        case 0: return "unknown";
        default: return FourCharacterCode::FromLittleEndian(stream.type).Quoted();
    }
}

// Widens before negating, because the lowest 32-bit height, -2147483648, has no positive
// counterpart in 32 bits.
std::int64_t Rows(std::int32_t height) { return height < 0 ? -std::int64_t{height} : height; }

// The stream's own rate over scale wins, as it can hold fractions such as 30000/1001. When either
// is zero, the frame time in microseconds gives the rate instead: 40000 becomes 1000000/40000, or
// 25 frames a second.
Rate VideoRate(const AviVideoFormat &video) {
    if (video.rate != 0 && video.scale != 0) return ReducedRate(video.rate, video.scale);
    return ReducedRate(1000000, video.microsecondsPerFrame);
}

VideoTrack VideoTrackOf(const AviFile &file) {
    const AviVideoFormat &video = file.video;
    VideoTrack track;
    // Without a video stream the track carries only the refusal text, and the remaining fields
    // keep their defaults.
    if (!file.hasVideo) {
        track.present = false;
        track.refusal = "the file has no video stream";
        return track;
    }
    track.number = video.streamNumber;
    track.code = video.compression;
    track.format = AviStreamFormat(video);
    // Palette changes stay in the list at their place among the frames, so the sample list can be
    // longer than frameCount. Keep the order of file.chunks: a change of palette has meaning only
    // relative to the frames around it.
    for (const AviChunk &chunk : file.chunks) {
        track.samples.push_back({chunk.kind == AviChunkKind::Frame ? TrackSampleKind::Frame
                                                                   : TrackSampleKind::PaletteChange,
                                 chunk.offset, chunk.size});
    }
    track.frameCount = file.frameCount;
    track.declaredFrames = video.declaredFrames;
    track.declaredBy = "the stream header";
    track.depthText = std::to_string(video.bitCount);
    track.frameRate = VideoRate(video);
    track.framesPerSecond = video.framesPerSecond();
    if (track.framesPerSecond > 0) track.durationSeconds = file.frameCount / track.framesPerSecond;
    // This choice must agree with the one in VideoRate, or the timing and the shown rate would
    // differ. The numbers stay unreduced: with rate 30000 and scale 1001, one run says that each
    // of the frameCount frames lasts 1001 ticks of 1/30000 second. With no timing in either place,
    // durations stays empty.
    if (video.rate != 0 && video.scale != 0) {
        track.timeScale = video.rate;
        track.durations.push_back({file.frameCount, video.scale});
    } else if (video.microsecondsPerFrame != 0) {
        track.timeScale = 1000000;
        track.durations.push_back({file.frameCount, video.microsecondsPerFrame});
    }
    track.topDown = video.topDown();
    // A list as long as the frame count means that every frame is a key frame, so the flag
    // replaces the list. When the file gives no key frame list at all, neither field is set.
    if (file.keyFrames) {
        track.everyFrameKey = file.keyFrames->size() == file.frameCount;
        if (!track.everyFrameKey) track.keyFrames = file.keyFrames;
    }
    // Square pixels are what a vprp chunk describes in every file that has
    // one; without it the file says nothing of them.
    if (video.videoProperties) track.sampleAspect = {1, 1};
    track.paletteEntries = video.paletteEntries;
    if (video.paletteEntries > 0) {
        track.paletteSource = "the stream format's " + std::to_string(video.paletteEntries) +
                              (video.paletteEntries == 1 ? " entry" : " entries");
    }
    return track;
}

// WAVE_FORMAT_EXTENSIBLE names its coding in the GUID of its extension,
// whose first two bytes are the coding's own format tag.
constexpr std::uint16_t kExtensible = 0xFFFE;
constexpr std::size_t kWaveFormatExSize = 18;
// The extension starts with 2 bytes of valid bits and 4 of channel mask, which puts the GUID at
// offset 24.
constexpr std::size_t kSubFormatAt = kWaveFormatExSize + 6;

// Takes the coding's real tag, so an extensible format must be resolved to its inner tag first.
// Integer samples of 8 bits are unsigned and wider ones signed, hence the test for more than 8.
// Zero bits round to zero and are refused, as is anything above 32; float is taken only at 32 or
// 64 bits.
std::optional<PcmLayout> AviPcmLayout(std::uint16_t tag, std::uint16_t bits) {
    // Samples lie in whole bytes, left-justified: 12 bits in 16, 20 in 24.
    const std::uint16_t stored = static_cast<std::uint16_t>((bits + 7) / 8 * 8);
    if (tag == 1 && stored >= 8 && stored <= 32) return PcmLayout{stored, false, stored > 8, false};
    if (tag == 3 && (bits == 32 || bits == 64)) return PcmLayout{bits, true, true, false};
    return std::nullopt;
}

AudioTrack AudioTrackOf(const AviStreamInfo &stream, const AviFile &file, ByteSpan bytes) {
    AudioTrack track;
    track.number = stream.number;
    track.header = stream;
    const std::uint8_t *format = bytes.At(stream.formatOffset);
    // The copy relies on formatOffset and formatSize describing a range inside the file; the size
    // is not compared with the file's here.
    if (stream.formatSize != 0) track.format.assign(format, format + stream.formatSize);
    track.hasFormat = stream.hasAudioFormat;
    track.formatTag = stream.formatTag;
    track.code = stream.formatTag;
    if (track.format.size() > kWaveFormatExSize) {
        // Bytes 16 and 17 state the extension's length, which may exceed what is stored. A stated
        // 22 in a 30-byte format yields only the 12 bytes after the first 18.
        const std::size_t extra =
            std::min<std::size_t>(track.format[16] | track.format[17] << 8, track.format.size() - kWaveFormatExSize);
        track.extradata.assign(track.format.begin() + kWaveFormatExSize,
                               track.format.begin() + kWaveFormatExSize + extra);
    }
    track.codeText = AudioFormatText(stream.formatTag);
    if (stream.formatTag == kExtensible && track.format.size() >= kSubFormatAt + 2) {
        // From here on code is the inner tag while formatTag stays 0xFFFE, so the name and PCM
        // layout below follow the real coding. The text shows both, as in "extensible (0xfffe),
        // PCM (0x0001)".
        track.code = static_cast<std::uint16_t>(track.format[kSubFormatAt] | track.format[kSubFormatAt + 1] << 8);
        track.codeText += ", " + AudioFormatText(static_cast<std::uint16_t>(track.code));
    }
    track.formatName = AudioFormatName(static_cast<std::uint16_t>(track.code));
    track.pcm = AviPcmLayout(static_cast<std::uint16_t>(track.code), stream.bitsPerSample);
    track.channels = stream.channels;
    track.sampleRate = stream.samplesPerSecond;
    track.bytesPerSecond = stream.bytesPerSecond;
    track.blockAlign = stream.blockAlign;
    track.bitsPerSample = stream.bitsPerSample;
    // The header's units: a chunk each, or one per sampleSize bytes.  PCM
    // is counted in blocks whatever the header says, as players count it.
    const std::uint32_t unitBytes = stream.sampleSize != 0 ? stream.sampleSize : track.pcm ? track.blockAlign : 0;
    std::uint64_t units = 0;
    for (const AviAudioChunk &chunk : file.audioChunks) {
        // The chunks of the file's audio streams share one list, so those of other streams are
        // skipped.
        if (chunk.stream != stream.number) continue;
        // A non-zero sampleSize sets the unit first, and blockAlign serves PCM only when it is
        // zero. A 4096-byte chunk with 4-byte units lasts 1024; a remainder smaller than a unit is
        // not counted.
        const std::uint64_t duration = unitBytes != 0 ? chunk.size / unitBytes : 1;
        track.packets.push_back({chunk.offset, chunk.size, chunk.before, duration});
        units += duration;
    }
    track.bytes = stream.chunkBytes;
    track.timeUnits = ReducedRate(stream.rate, stream.scale);
    if (track.timeUnits.known()) {
        // Scale over rate is the length of one unit in seconds: 441000 units at scale 1 and rate
        // 44100 last 10 seconds. Without a usable rate, the average byte rate gives the duration.
        track.durationSeconds = static_cast<double>(units) * stream.scale / stream.rate;
    } else if (stream.bytesPerSecond != 0) {
        track.durationSeconds = static_cast<double>(track.bytes) / stream.bytesPerSecond;
    }
    return track;
}

StreamEntry StreamEntryOf(const AviStreamInfo &stream, const AviFile &file) {
    StreamEntry entry;
    entry.number = stream.number;
    entry.kind = KindName(stream);
    const bool played = stream.isVideo() && stream.number == file.video.streamNumber;
    if (stream.isVideo()) {
        entry.compression = stream.compression;
        entry.handler = stream.handler;
        entry.width = stream.width;
        entry.height = Rows(stream.height);
        entry.topDown = stream.height < 0;
        entry.depth = stream.bitCount;
        // Only the played stream can fall back on the file's microseconds per frame; another video
        // stream has just its own rate and scale.
        entry.frameRate = played ? VideoRate(file.video) : ReducedRate(stream.rate, stream.scale);
        entry.played = played;
    }
    // A video stream that is not played leaves chunks and bytes at their defaults.
    if (!stream.isVideo() || played) {
        entry.chunks = stream.chunkCount;
        entry.bytes = stream.chunkBytes;
    }
    return entry;
}

MovieReadResult ReadAviMovie(ByteSpan bytes, CompanionFiles *, MovieUse use) {
    // Describing a movie takes the index at its word; other uses have it checked against the
    // chunks.
    AviReadResult read =
        ReadAvi(bytes, use == MovieUse::Describe ? AviChunkSearch::IndexTrusted : AviChunkSearch::IndexChecked);
    if (!read.file) return {std::nullopt, read.error};
    return {MovieFromLittleEndian(*read.file, bytes), ""};
}

// Frames of 16, 24 or 32-bit colour (BI_RGB, or BI_BITFIELDS with the
// masks of 5-5-5, 5-6-5 or 8-8-8), which the player shows as they are.
DirectPixels DirectPixelsOf(const AviVideoFormat &video) {
    constexpr std::uint32_t kBitfields = 3;
    using Masks = std::array<std::uint32_t, 3>;
    if (video.uncompressed()) {
        switch (video.bitCount) {
            // Without masks, 16-bit colour is 5-5-5; 5-6-5 has to be stated through BI_BITFIELDS.
            case 16: return DirectPixels::Rgb555Little;
            case 24: return DirectPixels::Bgr24;
            case 32: return DirectPixels::Bgrx32;
            default: return DirectPixels::None;
        }
    }
    if (video.compression != kBitfields) return DirectPixels::None;
    if (video.bitCount == 16 && video.colourMasks == Masks{0x7C00, 0x03E0, 0x001F}) return DirectPixels::Rgb555Little;
    if (video.bitCount == 16 && video.colourMasks == Masks{0xF800, 0x07E0, 0x001F}) return DirectPixels::Rgb565Little;
    if (video.bitCount == 32 && video.colourMasks == Masks{0xFF0000, 0xFF00, 0xFF}) return DirectPixels::Bgrx32;
    return DirectPixels::None;
}

}  // namespace

const InputFormat kAviInput = {"AVI", "an AVI file", ProbeAvi, ReadAviMovie};

VideoStreamFormat AviStreamFormat(const AviVideoFormat &video) {
    VideoStreamFormat format;
    format.compression = video.compression;
    format.handler = video.handler;
    format.codingText = CompressionText(video.compression);
    format.width = video.width;
    format.height = Rows(video.height);
    format.bitCount = video.bitCount;
    format.direct = DirectPixelsOf(video);
    // Set only for layouts that cannot be shown directly, so uncompressed and direct are never
    // both in force.
    format.uncompressed = video.uncompressed() && format.direct == DirectPixels::None;
    const bool uncompressed = format.uncompressed || format.direct != DirectPixels::None;
    format.topDownCompressed = video.topDown() && !uncompressed;
    const std::uint64_t width = video.width > 0 ? static_cast<std::uint64_t>(video.width) : 0;
    // A pixel counts as at least one byte, also when there is no direct layout. Five pixels of 24
    // bits take 15 bytes, which the stride rounds up to 16. The 64-bit arithmetic keeps wide rows
    // from wrapping before the limit is applied.
    const std::uint64_t row = width * std::max<std::uint32_t>(DirectPixelBytes(format.direct), 1);
    // Rows are padded to a multiple of 4 bytes, but some writers leave them
    // unpadded; a frame of exactly that size cannot be a padded one.
    format.rows.stride = static_cast<std::uint32_t>(std::min<std::uint64_t>((row + 3) & ~std::uint64_t{3}, UINT32_MAX));
    format.rows.topDown = video.topDown();
    format.rows.unpaddedWhenExact = true;
    format.palette = video.palette;
    return format;
}

Movie MovieFromLittleEndian(const AviFile &file, ByteSpan bytes) {
    Movie movie;
    movie.container = "AVI";
    movie.containerKey = "avi";
    movie.video = VideoTrackOf(file);
    for (const AviStreamInfo &stream : file.streams) {
        StreamEntry entry = StreamEntryOf(stream, file);
        if (stream.isAudio()) {
            // The size before the push is the index the new track will get, so this line must come
            // before push_back.
            entry.audioTrack = movie.audio.size();
            movie.audio.push_back(AudioTrackOf(stream, file, bytes));
        }
        movie.streams.push_back(std::move(entry));
    }
    for (const AviPassedOver &seen : file.passedOver) {
        movie.notes.push_back("passed over " + std::to_string(seen.count) + " " +
                              FourCharacterCode::FromLittleEndian(seen.id).Quoted() + " chunk" +
                              (seen.count == 1 ? "" : "s") + " (" + std::to_string(seen.bytes) + " bytes)");
    }
    movie.damage = file.damage;
    return movie;
}

}  // namespace dovu::host
