// SPDX-License-Identifier: BSD-2-Clause
#include "media/quicktime/quicktime_sound.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "media/quicktime/quicktime_reader.h"
#include "platform/four_character_code.h"

namespace dovu::host {

namespace {

// Gives a code with its first character in the lowest byte, the order in which `le32` reads one
// from the file, so the two compare directly. Being constexpr, it also serves for the case labels
// below.
constexpr std::uint32_t Code(const char *text) { return FourCharacterCode(text).littleEndian(); }

constexpr std::uint32_t kWave = Code("wave");
constexpr std::uint32_t kFrma = Code("frma");
constexpr std::uint32_t kEnda = Code("enda");
// The atom of a WAVE format tag's coding is named 'ms' and the tag's two bytes.
constexpr std::uint32_t kWaveCodePrefix = 'm' | ('s' << 8);

// Where the atoms after the fields of each version begin.
constexpr std::uint64_t kVersion0Size = 36;
constexpr std::uint64_t kVersion1Size = 52;
constexpr std::uint64_t kVersion2Size = 72;

// The atoms of the description, and those inside 'wave'.
void ReadAtoms(ByteReader64 &entry, std::uint64_t start, std::uint64_t end, bool insideWave,
               QuickTimeSoundDescription &description) {
    std::uint64_t at = start;
    // `at <= end` is tested first so that the unsigned `end - at` cannot wrap. Fewer than 8 bytes
    // left cannot hold an atom's size and type.
    while (at <= end && end - at >= 8) {
        entry.seek(at);
        const std::uint32_t size = entry.be32();
        const std::uint32_t type = entry.le32();
        // A size that is impossible ends the list; the terminator atom
        // (size 8, type 0) holds nothing.
        if (size < 8 || size > end - at) return;
        const std::uint64_t payload = at + 8;
        const std::uint64_t length = size - 8;
        if (type == kWave && !insideWave) {
            // Back to the atom's start, as `wave` keeps its size and type too. A 'wave' inside a
            // 'wave' is passed over, so the recursion goes one level deep at most.
            entry.seek(at);
            const std::uint8_t *bytes = entry.bytes(size);
            if (bytes != nullptr) description.wave.assign(bytes, bytes + size);
            // The inner call moves the shared reader. Nothing has to be restored, because each
            // atom begins with a seek of its own.
            ReadAtoms(entry, payload, payload + length, true, description);
        } else if (type == kFrma && length >= 4) {
            entry.seek(payload);
            // This replaces the format read from byte 4 of the entry, so the layout and packing
            // follow the coding named here. A zero leaves the earlier format standing.
            if (const std::uint32_t format = entry.le32(); format != 0) description.format = format;
        } else if (type == kEnda && length >= 2) {
            entry.seek(payload);
            // Any value but 0 means little-endian. Without the atom the optional stays empty,
            // which QuickTimePcmLayout can then give its own default.
            description.littleEndian = entry.be16() != 0;
        } else if ((type & 0xFFFF) == kWaveCodePrefix && insideWave && description.waveFormat.empty()) {
            // The low 16 bits of the type are its first two characters, here 'ms'. The first such
            // atom is kept and later ones are passed over.
            entry.seek(payload);
            const std::uint8_t *bytes = entry.bytes(length);
            if (bytes != nullptr) description.waveFormat.assign(bytes, bytes + length);
        }
        // `size` counts the 8 header bytes and was checked to be at least 8 and no more than what
        // is left, so `at` advances each time and cannot pass `end`.
        at += size;
    }
}

std::optional<PcmLayout> Integers(std::uint32_t bits, bool isSigned, bool bigEndian) {
    if (bits != 8 && bits != 16 && bits != 24 && bits != 32) return std::nullopt;
    return PcmLayout{static_cast<std::uint16_t>(bits), false, isSigned, bigEndian};
}

std::optional<PcmLayout> Floats(std::uint32_t bits, bool bigEndian) {
    if (bits != 32 && bits != 64) return std::nullopt;
    return PcmLayout{static_cast<std::uint16_t>(bits), true, true, bigEndian};
}

}  // namespace

// Reads the fixed fields first and the atoms last, since an atom may replace the format. `entry`
// is a copy, so its seeks do not move the caller's reader.
bool ReadQuickTimeSoundDescription(ByteReader64 entry, QuickTimeSoundDescription &description) {
    const std::uint64_t size = entry.size();
    // Bytes 0 to 35 are certain from here on, which covers the reads up to the sample rate.
    if (size < kVersion0Size) return false;
    entry.seek(4);
    description.format = entry.le32();
    entry.seek(16);
    description.version = entry.be16();
    entry.seek(24);
    description.channels = entry.be16();
    description.sampleSize = entry.be16();
    description.compressionId = static_cast<std::int16_t>(entry.be16());
    entry.skip(2);  // packet size, always 0
    // 16.16 fixed point: 0xAC440000 / 65536 is 44100. The double keeps the fraction of rates that
    // are not whole.
    description.sampleRate = entry.be32() / 65536.0;
    std::uint64_t atoms = kVersion0Size;
    if (description.version == 1 && size >= kVersion1Size) {
        // The reader stands at byte 36 after the rate, where these fields begin. An entry too
        // short for them is read as version 0, with its atoms sought from 36.
        description.samplesPerPacket = entry.be32();
        description.bytesPerPacket = entry.be32();
        description.bytesPerFrame = entry.be32();
        description.bytesPerSample = entry.be32();
        atoms = kVersion1Size;
    } else if (description.version == 2 && size >= kVersion2Size) {
        // Passes over the structure's size at 36 to reach the 64-bit rate at 40.
        entry.seek(40);
        const double rate = std::bit_cast<double>(entry.be64());
        // NaN, infinite, zero and negative rates all become 0. The 16.16 rate read above is
        // replaced either way.
        description.sampleRate = std::isfinite(rate) && rate > 0 ? rate : 0;
        // The count is 32 bits here and 16 in the description. Clamping turns 65538 into 65535,
        // where a plain cast would leave 2.
        description.channels = static_cast<std::uint16_t>(std::min<std::uint32_t>(entry.be32(), 0xFFFF));
        entry.skip(4);  // always 0x7F000000
        description.bitsPerChannel = entry.be32();
        description.lpcmFlags = entry.be32();
        description.constBytesPerPacket = entry.be32();
        description.constFramesPerPacket = entry.be32();
        atoms = kVersion2Size;
    }
    ReadAtoms(entry, atoms, size, false, description);
    return true;
}

// Chooses by format first, then by the width and flags that the format leaves open. No layout
// means that the format is coded or its width is not one Integers or Floats accepts.
std::optional<PcmLayout> QuickTimePcmLayout(const QuickTimeSoundDescription &description) {
    const std::uint32_t format = description.format;
    const std::uint16_t bits = description.sampleSize;
    // The 24-bit, 32-bit and float formats say their byte order in 'enda'
    // (big-endian without it); 'twos' and 'sowt' in their names.
    const bool big = !description.littleEndian.value_or(false);
    switch (format) {
        // Any size other than 16 is taken as 8 bits, so a size of 0 still gives a layout here,
        // while 'twos' and 'sowt' give none for it.
        case Code("raw "):
        case Code("NONE"):
            // Offset binary at 8 bits; 16-bit samples of these formats are signed.
            return bits == 16 ? Integers(16, true, true) : Integers(8, false, false);
        case Code("twos"): return Integers(bits, true, true);
        case Code("sowt"): return Integers(bits, true, false);
        // From here to 'fl64' the name sets the width, and `sampleSize` is not looked at.
        case Code("in24"): return Integers(24, true, big);
        case Code("in32"): return Integers(32, true, big);
        case Code("fl32"): return Floats(32, big);
        case Code("fl64"): return Floats(64, big);
        case Code("lpcm"): {
            // Flags of 4 with 16 bits give signed little-endian integers, 6 the same big-endian,
            // and 1 with 32 bits little-endian floats. The width is a version 2 field; in other
            // versions it stays 0 and no layout results.
            const std::uint32_t flags = description.lpcmFlags;
            const bool bigEndian = (flags & kQuickTimeLpcmBigEndian) != 0;
            if ((flags & kQuickTimeLpcmFloat) != 0) return Floats(description.bitsPerChannel, bigEndian);
            return Integers(description.bitsPerChannel, (flags & kQuickTimeLpcmSigned) != 0, bigEndian);
        }
        default: return std::nullopt;
    }
}

// The first source that answers wins: an uncompressed layout, the version 2 constants, the version
// 1 fields, then the known formats. Uncompressed comes first so that its packets are one frame
// whatever the description's packet fields say.
QuickTimeSoundPacking QuickTimeSoundPackingOf(const QuickTimeSoundDescription &description) {
    // A count of 0 is taken as mono, so that the products below cannot be 0 and make a constant
    // packing look like a variable one.
    const std::uint32_t channels = std::max<std::uint32_t>(description.channels, 1);
    if (const std::optional<PcmLayout> pcm = QuickTimePcmLayout(description)) {
        // 16-bit stereo gives one frame in 2 * (16 / 8) = 4 bytes.
        return {1, channels * (pcm->bits / 8u), true};
    }
    if (description.version == 2 && description.constBytesPerPacket != 0 && description.constFramesPerPacket != 0) {
        return {description.constFramesPerPacket, description.constBytesPerPacket, false};
    }
    if (description.version == 1 && description.samplesPerPacket != 0 && description.bytesPerFrame != 0) {
        // `bytesPerFrame` covers every channel, as the packing needs; `bytesPerPacket` covers only
        // one.
        return {description.samplesPerPacket, description.bytesPerFrame, false};
    }
    // The formats of fixed packets, as version 0 descriptions leave them:
    // IMA 4:1 codes 64 samples a channel in 34 bytes, MACE 6 samples in 2
    // bytes (3:1) or 1 byte (6:1), GSM 160 samples in 33 bytes, the
    // logarithmic formats a sample in a byte.
    switch (description.format) {
        case Code("ulaw"):
        case Code("alaw"): return {1, channels, false};
        case Code("ima4"): return {64, 34 * channels, false};
        case Code("MAC3"): return {6, 2 * channels, false};
        case Code("MAC6"): return {6, channels, false};
        case Code("agsm"): return {160, 33 * channels, false};
        // A packing of zeros is not constant(), so the placer makes one packet of each sample,
        // with the size the tables give it.
        default: return {};
    }
}

// The position carries over between calls. With runs {2, 100} and {3, 50}, Take(3) gives 2 * 100 +
// 1 * 50 = 250, and Take(4) after it gives 2 * 50 and then 2 more at the last duration, 200.
std::uint64_t QuickTimeDurations::Take(std::uint64_t count) {
    std::uint64_t units = 0;
    while (count > 0) {
        if (run_ >= runs_.size()) return units + (runs_.empty() ? 0 : count * runs_.back().duration);
        const QuickTimeTimeRun &run = runs_[run_];
        const std::uint64_t taken = std::min<std::uint64_t>(count, run.count - usedOfRun_);
        units += taken * run.duration;
        count -= taken;
        usedOfRun_ += taken;
        // A run of count 0 takes nothing and is left here as well, so the loop cannot stall on it.
        if (usedOfRun_ == run.count) {
            ++run_;
            usedOfRun_ = 0;
        }
    }
    return units;
}

// `durations` and `packets` are held by reference and must outlive the placer. For stereo 'ima4',
// of 68 bytes a packet, a common size of 68 makes the tables count packets; a size of 1 or 2 makes
// them count frames.
QuickTimeSoundPlacer::QuickTimeSoundPlacer(ByteSpan file, const QuickTimeSoundPacking &packing,
                                           QuickTimeSampleSizes sizes, const std::vector<QuickTimeTimeRun> &durations,
                                           std::string name, std::vector<QuickTimeSoundPacket> &packets)
    : file_(file), packing_(packing), sizes_(sizes), durations_(durations), name_(std::move(name)), packets_(packets) {
    // Uncompressed samples are counted as frames whatever the size says;
    // packets of other formats are counted as packets when the size is
    // theirs, else as frames.  Size 1 is QuickTime's, frames, also where a
    // packet is one byte (MACE 6:1 in mono).
    countsFrames_ = packing.constant() && sizes.common != 0 &&
                    (packing.uncompressed || sizes.common == 1 || sizes.common != packing.bytesPerPacket);
}

// Returns false so that a caller can record the fault and give up in one statement.
bool QuickTimeSoundPlacer::Fail(std::string what) {
    fault_ = name_ + ": " + std::move(what);
    return false;
}

bool QuickTimeSoundPlacer::Keep(std::uint64_t offset, std::uint32_t size, std::uint64_t duration) {
    if (packets_.size() >= kMaxQuickTimeSamples) {
        return Fail("more than the " + std::to_string(kMaxQuickTimeSamples) + " packets dovuplay takes");
    }
    packets_.push_back({offset, size, duration});
    return true;
}

// Chunks must be given in track order: the size table, the durations and `sample_` only move
// forward.
bool QuickTimeSoundPlacer::Chunk(std::uint64_t number, std::uint64_t offset, std::uint32_t samples) {
    // Samples beyond the size table's count are ignored. `sample_` never exceeds that count, so
    // the subtraction cannot wrap.
    const std::uint64_t units = std::min<std::uint64_t>(samples, sizes_.count - sample_);
    if (packing_.constant() && sizes_.common != 0) return ConstantChunk(number, offset, units);
    std::uint64_t at = offset;
    for (std::uint64_t k = 0; k < units; ++k) {
        const std::uint32_t size = sizes_.common != 0 ? sizes_.common : sizes_.table.be32();
        if (!file_.Has(at, size)) {
            return Fail("sample " + std::to_string(sample_ + 1) + " (" + std::to_string(size) + " bytes at byte " +
                        std::to_string(at) + ") lies past the end of the file");
        }
        if (!Keep(at, size, durations_.Take(1))) return false;
        at += size;
        ++sample_;
    }
    // False here with no fault set means that every sample has been placed.
    return sample_ < sizes_.count;
}

// A chunk of constant packets, in pieces of whole packets.
bool QuickTimeSoundPlacer::ConstantChunk(std::uint64_t number, std::uint64_t offset, std::uint64_t units) {
    // 1000 frames of 'ima4' make 1000 / 64 = 15 whole packets, with 40 frames over.
    const std::uint64_t packets = countsFrames_ ? units / packing_.framesPerPacket : units;
    const std::uint64_t bytes = packets * packing_.bytesPerPacket;
    // Checking the whole chunk here covers each piece cut from it below.
    if (!file_.Has(offset, bytes)) {
        return Fail("chunk " + std::to_string(number) + " (" + std::to_string(bytes) + " bytes at byte " +
                    std::to_string(offset) + ") lies past the end of the file");
    }
    // At least one packet a piece, even when a packet is larger than the limit. Were the limit
    // 1000 bytes, packets of 68 would go 14 to a piece.
    const std::uint64_t perPiece = std::max<std::uint64_t>(1, kMaxQuickTimeSoundPacketBytes / packing_.bytesPerPacket);
    std::uint64_t at = offset;
    std::uint64_t unitsLeft = units;
    for (std::uint64_t done = 0; done < packets;) {
        const std::uint64_t piece = std::min(perPiece, packets - done);
        done += piece;
        // The last piece takes the frames of a packet the chunk holds only in part.
        const std::uint64_t pieceUnits =
            done == packets ? unitsLeft : (countsFrames_ ? piece * packing_.framesPerPacket : piece);
        // In that example the first piece takes 14 * 64 = 896 units and the last, of one packet,
        // the 104 left, so the chunk's units are all spent.
        unitsLeft -= pieceUnits;
        if (!Keep(at, static_cast<std::uint32_t>(piece * packing_.bytesPerPacket), durations_.Take(pieceUnits))) {
            return false;
        }
        at += piece * packing_.bytesPerPacket;
    }
    // A chunk too short for one packet adds none, but its durations are still taken, to keep
    // `durations_` in step with `sample_`.
    if (packets == 0) durations_.Take(units);
    sample_ += units;
    return sample_ < sizes_.count;
}

}  // namespace dovu::host
