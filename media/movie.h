// SPDX-License-Identifier: BSD-2-Clause
// The media model: what a container reader makes of a file, and all that
// playback, the outputs and --info see of it.  Every reader fills one Movie;
// nothing after the readers names a container's own types.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "dovu/codec.h"
#include "media/file_bytes.h"
#include "media/stream_header.h"

namespace dovu::host {

// How the rows of an uncompressed frame lie.
struct UncompressedRows {
    std::uint32_t stride = 0;        // bytes from the start of one row to the next, at least a row's pixels
    bool topDown = false;            // the first row in the frame is the top one
    bool unpaddedWhenExact = false;  // a frame of exactly a picture's pixel bytes has unpadded rows
};

// Uncompressed pixels of colour, which the player brings into the picture
// itself: the platform shows such frames as they are, with no module.
enum class DirectPixels : std::uint8_t {
    None,
    Rgb555Little,  // 16 bits, least significant byte first: blue in bits 0-4, green 5-9, red 10-14
    Rgb565Little,  // 16 bits, least significant byte first: blue in bits 0-4, green 5-10, red 11-15
    Rgb555Big,     // 16 bits as Rgb555Little, most significant byte first
    Bgr24,         // blue, green, red
    Rgb24,         // red, green, blue
    Bgrx32,        // blue, green, red, a byte unused
    Xrgb32,        // a byte unused (alpha), red, green, blue
};

// Bytes a pixel: 2, 3 or 4; 0 for None.
std::uint32_t DirectPixelBytes(DirectPixels pixels);

// What a codec module is chosen and opened by.
struct VideoStreamFormat {
    std::uint32_t compression = 0;  // the code the registry is asked about: 0 uncompressed, 1 RLE8, or a code
    std::uint32_t handler = 0;      // the container's other code for the stream, 0 when it has none
    std::string codingText;         // how messages name the coding: 'cvid', uncompressed (0)
    std::int64_t width = 0;         // as the container gives them; the player checks them
    std::int64_t height = 0;        // rows, whichever order they come in
    std::uint16_t bitCount = 0;     // of the coded data, as the module's VideoFormatHeader gives it
    bool uncompressed = false;      // 8-bit palette indices, brought into the expander's rows
    DirectPixels direct = DirectPixels::None;  // colours shown as they are; no module is asked
    // A top-down picture of a compressed stream, which no module codes.
    bool topDownCompressed = false;
    UncompressedRows rows;
    std::array<PaletteEntry, 256> palette{};  // blue, green, red, 0
};

enum class TrackSampleKind { Frame, PaletteChange };

// The most bytes a reader puts in place of the start of a sample.
constexpr std::uint32_t kMaxSampleHead = 12;

// A frame, or a palette change, in play order.
struct TrackSample {
    TrackSampleKind kind;
    std::uint64_t offset;  // of its bytes, in the file
    std::uint32_t size;    // all inside the file
    // A sample the container stores in a form of its own (Sega FILM's
    // Cinepak frames, with bytes of FILM's inside): the module is handed the
    // `headSize` bytes of `head`, then the file's bytes from `offset +
    // replaced` to `offset + size` (SampleBytes).  0 and 0 for a sample the
    // module takes as it lies.
    std::uint32_t replaced = 0;  // at most `size`
    std::uint32_t headSize = 0;  // at most kMaxSampleHead
    std::array<std::uint8_t, kMaxSampleHead> head{};
};

// `frames` frames of `duration` time-scale units each.
struct FrameDurations {
    std::uint32_t frames;
    std::uint32_t duration;
};

// A rate as the container gives it, `numerator` / `denominator` a second,
// reduced; 0/0 when unknown.
struct Rate {
    std::uint64_t numerator = 0;
    std::uint64_t denominator = 0;

    bool known() const { return numerator != 0 && denominator != 0; }
    double value() const { return known() ? static_cast<double>(numerator) / denominator : 0.0; }
};

// Reduces `numerator` / `denominator`; a zero in either gives the unknown rate.
Rate ReducedRate(std::uint64_t numerator, std::uint64_t denominator);

struct VideoTrack {
    // False for a file of sound alone: the track is empty and `refusal` says
    // there is no video; only the outputs that take no pictures can run.
    bool present = true;
    std::uint32_t number = 0;  // among the file's streams or tracks, from 0
    std::uint32_t code = 0;    // the coding as the container names it: AVI's compression, QuickTime's format
    VideoStreamFormat format;
    std::vector<TrackSample> samples;
    std::uint32_t frameCount = 0;      // samples of kind Frame
    std::uint32_t declaredFrames = 0;  // the count the container's header gives
    std::string declaredBy;            // what gives it: "the stream header", "the sample table"
    std::string depthText;             // the depth as --info says it: "24", "40 (8-bit grey)"
    Rate frameRate;                    // the mean rate when durations vary
    double framesPerSecond = 0;        // frameRate as a number: 0 when unknown
    double durationSeconds = 0;        // 0 when unknown
    std::uint32_t timeScale = 0;       // units a second of `durations`, 0 when the container gives none
    std::vector<FrameDurations> durations;
    // The rows stored top first (AVI stores them either way, QuickTime
    // always so); none when the container does not say.
    std::optional<bool> topDown;
    std::string compressor;            // the coder's own name for itself, when the container keeps one
    std::uint32_t paletteEntries = 0;  // colours the container supplied for the stream
    std::string paletteSource;         // where an 8-bit stream's colours come from; empty otherwise
    Rate sampleAspect;                 // of the pixels, when the container gives it
    std::optional<std::vector<std::uint32_t>> keyFrames;  // numbered from 1, when the container lists them
    bool everyFrameKey = false;                           // the container says every frame is a key frame
    std::string refusal;                                  // set when the player cannot play the track: why, one line
};

// A piece of an audio track's data, in play order.
struct AudioPacket {
    std::uint64_t offset;  // in the file
    std::uint32_t size;    // all inside the file
    std::size_t before;    // how many of the video track's samples come before it in the file
    // How long it plays, in the track's time units; 0 when the container does not say.
    std::uint64_t duration = 0;
};

// The kinds of code containers name sound codings by: a WAVE format tag
// (an AVI stream's strf, QuickTime's 'ms' codes), a four-character code
// (QuickTime's sound sample descriptions: 'twos', 'ima4', ...) or a Sega
// FILM compression number (2, ADX; FILM's PCM is named by PCM's WAVE tag).
enum class AudioCodeFamily { WaveFormatTag, FourCharacterCode, FilmCompression };

// Samples stored uncompressed, as the container describes them.  A WAV's
// and an AVI's are interleaved, 8-bit samples unsigned and wider ones
// signed little-endian.
struct PcmLayout {
    std::uint16_t bits = 0;  // of one sample of one channel
    bool isFloat = false;
    bool isSigned = true;    // integers: two's complement; else offset binary (centred on 128 for 8 bits)
    bool bigEndian = false;  // wider samples most significant byte first
    bool planar = false;     // each packet: all of channel 0's samples, then channel 1's, ...

    bool asWav() const { return !planar && (bits == 8 ? !isSigned : isSigned || isFloat) && (!bigEndian || bits == 8); }
};

struct AudioTrack {
    std::uint32_t number = 0;  // among the file's streams or tracks, from 0
    StreamHeader header;       // AVI's timing fields, which a copy into an AVI keeps; zero for other containers
    // The WAVEFORMATEX the container gives (AVI's strf bytes), copied into
    // an AVI or WAV as it stands; empty when the container has none.
    std::vector<std::uint8_t> format;
    bool hasFormat = false;  // the coding, channels and rate are known
    // The coding as the container names it: `code` is a format tag or a
    // four-character code (first character in the lowest byte).
    AudioCodeFamily codeFamily = AudioCodeFamily::WaveFormatTag;
    std::uint32_t code = 0;
    std::string codeText;          // "IMA ADPCM (0x0011)", "IMA ADPCM ('ima4')": as messages name it
    std::string formatName;        // "IMA ADPCM", "ADX"; empty for a code not known here
    std::uint16_t formatTag = 0;   // the WAVE format tag the container gives, 0 when none
    std::optional<PcmLayout> pcm;  // set for uncompressed samples
    std::uint16_t channels = 0;
    std::uint32_t sampleRate = 0;
    std::uint32_t bytesPerSecond = 0;  // 0 when the container does not say
    std::uint16_t blockAlign = 0;      // bytes of one coded block of all channels, 0 when not fixed
    std::uint16_t bitsPerSample = 0;   // as the container gives it; 0 when it does not
    // What the coding's decoder needs besides these fields: the bytes after
    // a WAVEFORMATEX, or a QuickTime description's decoder atom.
    std::vector<std::uint8_t> extradata;
    // Why the packets cannot be copied as they stand into a WAV, which needs
    // a WAVE format tag and its sample layout (--audio-copy); empty when
    // nothing stands in the way but what the container's code says.
    std::string notCopied;
    std::vector<AudioPacket> packets;
    std::uint64_t bytes = 0;  // of all its packets
    // Packet durations count units of 1 / timeUnits seconds (unknown when
    // the container gives none).
    Rate timeUnits;
    double durationSeconds = 0;  // 0 when unknown
    // Sample frames at the start that an encoder put before the sound (its
    // priming, which the container's first edit skips): not played.
    std::uint64_t primingFrames = 0;
};

// What --info lists of every stream or track of a file, in the file's order.
struct StreamEntry {
    std::uint32_t number = 0;
    std::string kind;  // "video", "audio", "text", "midi", "unknown", or the container's code
    // Video: its coding as the container names it, its picture and rate.
    std::uint32_t compression = 0;
    std::uint32_t handler = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;
    bool topDown = false;
    std::uint16_t depth = 0;
    Rate frameRate;
    bool played = false;
    // Audio: the track in Movie::audio, when it has one.
    std::optional<std::size_t> audioTrack;
    // Data of a stream that is not played: chunks and their bytes.
    std::optional<std::uint32_t> chunks;
    std::optional<std::uint64_t> bytes;
};

// How the container laid the file out, as far as it tells.
struct ContainerLayout {
    std::optional<bool> headerAfterMedia;  // the movie header after the media data, in the same fork
    // Where the movie header came from when not from the file as it
    // stands: "the data fork of a MacBinary II file", "the 'moov' resource
    // 128 in ._clip.mov (AppleDouble, beside the data fork)".
    std::string headerSource;
    std::optional<bool> headerCompressed;  // the movie header compressed
    std::uint64_t inflatedHeaderSize = 0;  // its size inflated
    std::optional<bool> chunkOffsets64;    // 64-bit chunk offsets
    std::optional<std::uint32_t> edits;    // edit list entries (not applied)
    std::uint32_t sampleDescriptions = 0;  // more than 1: only the first is used
    std::string version;                   // the container's own version ("1.09"), when it gives one
};

struct Movie {
    std::string container;     // "AVI", "QuickTime", "Sega FILM": as messages name it
    std::string containerKey;  // "avi", "quicktime", "film": as --json names it
    VideoTrack video;
    std::vector<AudioTrack> audio;
    std::vector<StreamEntry> streams;
    ContainerLayout layout;
    std::vector<std::string> notes;  // what the reader passed over, for -v
    std::string damage;              // empty for a whole file
};

// False when a sample of `size` bytes is too short to hold any frame of the
// format (zero bytes, a Cinepak frame below its 10-byte header, uncompressed
// pixels short of a picture): a dropped frame, which changes no pixel.
bool HoldsFrame(const VideoStreamFormat &format, std::uint32_t size);

// The damage such a sample is, as the warning line names it: "frame 7 is
// shorter than a picture", "frame 7 is too short to be a frame (4 bytes)".
std::string ShortFrameText(const VideoStreamFormat &format, std::uint32_t frameNumber, std::uint32_t size);

// The bytes of a sample as the module takes them, `size` of them: in place
// in the file, or put together in `scratch` for a sample with a head of its
// reader's.  `sample` lies inside `file`.
const std::uint8_t *SampleBytes(ByteSpan file, const TrackSample &sample, std::vector<std::uint8_t> &scratch,
                                std::uint32_t &size);

// The stream's code as messages name it: 'cvid', or the bitmap formats'
// own constants: "uncompressed (0)", "RLE8 (1)", "compression 16".
std::string CompressionText(std::uint32_t compression);

}  // namespace dovu::host
