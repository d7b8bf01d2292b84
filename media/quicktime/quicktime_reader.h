// SPDX-License-Identifier: BSD-2-Clause
// Reads the first video track of a QuickTime movie: its first sample
// description (format, size, depth, colour table), where each of its samples
// lies in the file, and how long each lasts; and every sound track: its
// first sample description, its packets and their durations, and its edits.
//
// The reader takes the file as one span of bytes and never reads outside
// it, whatever the sizes in the file say.  The movie header (moov) may come
// before or after the media data and may be compressed (cmov, zlib).  A
// movie that breaks off or holds garbage gives the samples that lie whole
// before the damage, and `damage` names the first fault found; a file that
// is no QuickTime movie, or has no video track, gives an error instead.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "dovu/codec.h"
#include "media/file_bytes.h"
#include "media/quicktime/quicktime_samples.h"
#include "media/quicktime/quicktime_sound.h"

namespace dovu::host {

// Colour table ids of a sample description.
constexpr std::int16_t kQuickTimeColourTableInline = 0;     // the table follows in the description
constexpr std::int16_t kQuickTimeColourTableStandard = -1;  // the standard table of the depth

struct QuickTimeSampleDescription {
    std::uint32_t format = 0;  // 'cvid', 'raw ', ... (its AVI value: FourCharacterCode::avi)
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint16_t depth = 0;  // 1-32 colour, 34-40 grey (32 plus the bits)
    std::int16_t colourTableId = kQuickTimeColourTableStandard;
    std::string compressorName;
    // The inline colour table, in our order (blue, green, red, 0); the rest zero.
    std::array<PaletteEntry, 256> colourTable{};
    std::uint32_t colourTableEntries = 0;  // how many the description held
    // 'pasp': the pixels' horizontal and vertical spacing; 0 without one.
    std::uint32_t pixelAspectH = 0;
    std::uint32_t pixelAspectV = 0;
};

struct QuickTimeVideoTrack {
    std::uint32_t trackNumber = 0;  // position among the movie's tracks, from 0
    std::uint32_t timeScale = 0;    // mdhd: units a second
    std::uint64_t mediaDuration = 0;
    QuickTimeSampleDescription description;
    std::uint32_t descriptionCount = 0;
    std::vector<QuickTimeSample> samples;  // in decoding order
    std::uint32_t declaredSamples = 0;     // stsz's count
    std::vector<QuickTimeTimeRun> durations;
    bool hasSyncTable = false;               // without stss every sample is a sync sample
    std::vector<std::uint32_t> syncSamples;  // numbered from 1
    std::uint32_t editCount = 0;             // elst entries; edits are not applied
    bool chunkOffsets64 = false;             // co64 rather than stco
};

// A sound track.  Its tables count in one of two ways for formats of
// constant packets (quicktime_sound.h): QuickTime's own files give sample
// size 1 and count sample frames, ffmpeg's give the packet's size and count
// packets (size 1 is QuickTime's even where a packet is one byte, as MACE
// 6:1's in mono); uncompressed formats count frames either way, a frame's bytes
// from the description whatever stsz says.  Other formats have a sample a
// packet.  Packets hold whole packets of one chunk, at most
// kMaxQuickTimeSoundPacketBytes of them unless one packet is larger.
struct QuickTimeSoundTrack {
    std::uint32_t trackNumber = 0;  // position among the movie's tracks, from 0
    std::uint32_t timeScale = 0;    // mdhd: units a second
    std::uint64_t mediaDuration = 0;
    bool described = false;  // its first sample description was read
    QuickTimeSoundDescription description;
    std::uint32_t descriptionCount = 0;
    std::vector<QuickTimeSoundPacket> packets;  // in decoding order
    std::uint32_t editCount = 0;                // elst entries
    std::uint32_t emptyEdits = 0;               // edits of no media before the first that has some
    // The media time where the first edit with media begins: the priming
    // an encoder put before the sound, which is skipped.
    std::optional<std::uint64_t> editMediaTime;
    bool chunkOffsets64 = false;
};

// Every track of the movie, as its media handler names it.
struct QuickTimeTrackEntry {
    std::uint32_t number;       // position among the movie's tracks, from 0
    std::uint32_t handlerType;  // 'vide', 'soun', ... (first character lowest); 0 when not given
};

struct QuickTimeMovie {
    QuickTimeVideoTrack video;
    std::vector<QuickTimeSoundTrack> sound;  // in the movie's order
    std::vector<QuickTimeTrackEntry> tracks;
    bool compressedHeader = false;         // the movie header came from a cmov
    std::uint64_t inflatedHeaderSize = 0;  // its size inflated
    bool headerAfterMedia = false;         // moov after mdat
    std::string damage;                    // empty for a whole movie
};

struct QuickTimeReadResult {
    std::optional<QuickTimeMovie> movie;
    std::string error;  // set when there is no movie
    // No movie header, but media data ('mdat'): a data fork whose header
    // may lie in its resource fork.
    bool mediaWithoutHeader = false;
};

// Movie headers inflate to at most this many bytes, and the reader takes
// at most this many samples of a track (packets of a sound track).
constexpr std::uint64_t kMaxQuickTimeHeaderBytes = std::uint64_t{64} << 20;
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
// Fuzz builds take fewer, so that every input stays quick to read.
constexpr std::uint32_t kMaxQuickTimeSamples = std::uint32_t{1} << 16;
#else
constexpr std::uint32_t kMaxQuickTimeSamples = std::uint32_t{1} << 22;
#endif
constexpr std::uint32_t kMaxQuickTimeSoundPacketBytes = 32 * 1024;

QuickTimeReadResult ReadQuickTime(ByteSpan bytes);

// A movie whose header lies apart from its media data (a 'moov' resource
// of the file's resource fork): `header` holds the movie atom, from its
// size and type, and its chunk offsets point into `bytes` (the data fork).
// `place` names the header in messages: " of the 'moov' resource".
QuickTimeReadResult ReadQuickTimeWithHeader(ByteSpan bytes, ByteSpan header, const std::string &place);

// QuickTime's standard colour table for depth 8: index 0 white, the 6x6x6
// cube of 0xFF, 0xCC, ..., 0x00 without black (red varying slowest) as 0-214,
// ramps of 10 reds, greens, blues and greys as 215-254, black at 255.
const std::array<PaletteEntry, 256> &QuickTimeStandardPalette8();

}  // namespace dovu::host
