// SPDX-License-Identifier: BSD-2-Clause
// A QuickTime sound track's sample description, and what follows from it:
// how the track's samples make packets, and the layout of uncompressed
// samples.
//
// A sound description is 16 bytes of sample entry, then its version at 16.
// Version 0 has the channels, sample size (bits), compression id, packet
// size and 16.16 sample rate at 24-35; version 1 adds samples per packet,
// bytes per packet (of one channel), bytes per frame (a packet of every
// channel) and bytes per sample at 36-51; version 2 keeps 16-35 as fixed
// values and gives its own fields at 36-71: the size of the structure, the
// rate as a 64-bit float, the channels, bits per channel, LPCM flags, bytes
// per packet and frames per packet.  Atoms follow: 'wave' holding 'frma'
// (the format the entry stands for), 'enda' (little-endian samples) and a
// decoder's own atom, or 'enda' and 'frma' on their own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "media/file_bytes.h"
#include "media/movie.h"
#include "media/quicktime/quicktime_samples.h"
#include "platform/byte_reader.h"

namespace dovu::host {

struct QuickTimeSoundDescription {
    std::uint32_t format = 0;  // 'twos', 'ima4', ... (first character lowest); frma's when the entry has one
    std::uint16_t version = 0;
    std::uint16_t channels = 0;
    std::uint16_t sampleSize = 0;  // bits, as the description gives them
    std::int16_t compressionId = 0;
    double sampleRate = 0;
    // Version 1 (0 when not given).
    std::uint32_t samplesPerPacket = 0;
    std::uint32_t bytesPerPacket = 0;  // of one channel
    std::uint32_t bytesPerFrame = 0;   // of a packet of every channel
    std::uint32_t bytesPerSample = 0;
    // Version 2 (0 when not given).
    std::uint32_t bitsPerChannel = 0;
    std::uint32_t lpcmFlags = 0;
    std::uint32_t constBytesPerPacket = 0;
    std::uint32_t constFramesPerPacket = 0;
    std::optional<bool> littleEndian;  // from 'enda'
    // The 'wave' atom whole, which some decoders read their settings from
    // (QDesign's 'QDCA'); empty without one.
    std::vector<std::uint8_t> wave;
    // The WAVEFORMATEX in the atom named by an 'ms' code ('ms\0\x11'),
    // little-endian as in a WAV file; empty without one.
    std::vector<std::uint8_t> waveFormat;
};

// The LPCM flags of a version 2 description.
constexpr std::uint32_t kQuickTimeLpcmFloat = 1;
constexpr std::uint32_t kQuickTimeLpcmBigEndian = 2;
constexpr std::uint32_t kQuickTimeLpcmSigned = 4;

// Reads the description in `entry` (the sample entry whole, from its size
// field on); false when it is too short to hold a version 0 description.
bool ReadQuickTimeSoundDescription(ByteReader64 entry, QuickTimeSoundDescription &description);

// How the samples of the tables make packets.  Constant packets hold
// `framesPerPacket` sample frames in `bytesPerPacket` bytes (all channels);
// other formats have packets of their own sizes, one a sample.
struct QuickTimeSoundPacking {
    std::uint32_t framesPerPacket = 0;
    std::uint32_t bytesPerPacket = 0;
    bool uncompressed = false;  // a packet is one sample frame, however the tables count

    bool constant() const { return bytesPerPacket != 0 && framesPerPacket != 0; }
};

QuickTimeSoundPacking QuickTimeSoundPackingOf(const QuickTimeSoundDescription &description);

// The layout of an uncompressed format's samples; none for a coded format.
std::optional<PcmLayout> QuickTimePcmLayout(const QuickTimeSoundDescription &description);

// The time-to-sample table taken in order; samples past its end last as
// long as its last ones.
class QuickTimeDurations {
public:
    explicit QuickTimeDurations(const std::vector<QuickTimeTimeRun> &runs) : runs_(runs) {}
    // The units of the next `count` samples.
    std::uint64_t Take(std::uint64_t count);

private:
    const std::vector<QuickTimeTimeRun> &runs_;
    std::size_t run_ = 0;
    std::uint64_t usedOfRun_ = 0;
};

// The sample size table: one size for all (`common`), or a size a sample
// read from `table`; `count` samples.
struct QuickTimeSampleSizes {
    std::uint32_t common = 0;
    std::uint64_t count = 0;
    ByteReader64 table;
};

// Makes a sound track's packets chunk by chunk, counting as its packing and
// sample sizes say (quicktime_reader.h), each packet inside `file`.
class QuickTimeSoundPlacer {
public:
    // `name` begins each fault: "stream 1 (sound)".
    QuickTimeSoundPlacer(ByteSpan file, const QuickTimeSoundPacking &packing, QuickTimeSampleSizes sizes,
                         const std::vector<QuickTimeTimeRun> &durations, std::string name,
                         std::vector<QuickTimeSoundPacket> &packets);

    // Chunk `number` (from 1) at `offset`, holding `samples` samples of the
    // tables; false when no more can be placed, with `fault()` set when
    // that is damage.
    bool Chunk(std::uint64_t number, std::uint64_t offset, std::uint32_t samples);
    std::uint64_t samplesPlaced() const { return sample_; }
    std::uint64_t samples() const { return sizes_.count; }
    const std::string &fault() const { return fault_; }

private:
    bool ConstantChunk(std::uint64_t number, std::uint64_t offset, std::uint64_t units);
    bool Fail(std::string what);
    bool Keep(std::uint64_t offset, std::uint32_t size, std::uint64_t duration);

    ByteSpan file_;
    QuickTimeSoundPacking packing_;
    QuickTimeSampleSizes sizes_;
    QuickTimeDurations durations_;
    std::string name_;
    std::vector<QuickTimeSoundPacket> &packets_;
    bool countsFrames_ = false;  // constant packets, the tables counting sample frames
    std::uint64_t sample_ = 0;
    std::string fault_;
};

}  // namespace dovu::host
