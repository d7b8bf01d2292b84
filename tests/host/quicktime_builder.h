// SPDX-License-Identifier: BSD-2-Clause
// Builds small QuickTime movies byte by byte for the reader's tests: atoms,
// a video track with its sample tables, a sound track, and a whole file
// around them.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace dovu::test::qt {

inline std::string Be16(std::uint16_t value) { return {char(value >> 8), char(value)}; }
inline std::string Be32(std::uint32_t value) { return Be16(std::uint16_t(value >> 16)) + Be16(std::uint16_t(value)); }
inline std::string Be64(std::uint64_t value) { return Be32(std::uint32_t(value >> 32)) + Be32(std::uint32_t(value)); }

inline std::string Atom(const std::string &type, const std::string &payload) {
    return Be32(std::uint32_t(8 + payload.size())) + type + payload;
}
// The 64-bit form: size 1, then the size after the type.
inline std::string Atom64(const std::string &type, const std::string &payload) {
    return Be32(1) + type + Be64(16 + payload.size()) + payload;
}
// Size 0: the atom runs to the end of what holds it.
inline std::string AtomToEnd(const std::string &type, const std::string &payload) { return Be32(0) + type + payload; }
// A full atom: version, 3 bytes of flags, then its body.
inline std::string Full(const std::string &type, const std::string &body, std::uint8_t version = 0) {
    return Atom(type, std::string(1, char(version)) + std::string(3, '\0') + body);
}

// Overwrites 4 bytes of `bytes` at `at` with a big-endian number.
inline void PutBe32(std::string &bytes, std::size_t at, std::uint32_t value) { bytes.replace(at, 4, Be32(value)); }
inline std::uint32_t GetBe32(const std::string &bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) value = (value << 8) | static_cast<std::uint8_t>(bytes[at + i]);
    return value;
}
// The offset of the first atom of this type (its size field).
inline std::size_t AtomAt(const std::string &bytes, const std::string &type) { return bytes.find(type) - 4; }

struct TrackShape {
    std::string format = "raw ";
    std::uint16_t width = 3;
    std::uint16_t height = 2;
    std::uint16_t depth = 8;
    std::int16_t colourTableId = -1;
    std::vector<std::array<std::uint8_t, 3>> colourTable;  // red, green, blue
    std::uint32_t timeScale = 600;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> durations;             // runs; empty: every sample 60
    std::optional<std::vector<std::uint32_t>> sync;                             // stss, when given
    std::vector<std::pair<std::uint32_t, std::uint32_t>> chunkRuns = {{1, 1}};  // stsc (first chunk, samples)
    std::uint32_t commonSize = 0;  // stsz's one size for all samples, or 0 for a table
    bool co64 = false;
    std::uint32_t edits = 0;
    std::string handler = "vide";
};

inline std::string SampleDescription(const TrackShape &shape) {
    std::string entry = shape.format + std::string(6, '\0') + Be16(1);  // reserved, data reference 1
    entry += Be16(0) + Be16(0) + "dovu" + Be32(0) + Be32(512);          // version, revision, vendor, quality
    entry += Be16(shape.width) + Be16(shape.height) + Be32(0x480000) + Be32(0x480000) + Be32(0) + Be16(1);
    std::string name = "\x04test";
    name.resize(32, '\0');
    entry += name + Be16(shape.depth) + Be16(std::uint16_t(shape.colourTableId));
    if (shape.colourTableId == 0) {
        entry += Be32(0) + Be16(0x8000) + Be16(std::uint16_t(shape.colourTable.size() - 1));
        for (std::size_t i = 0; i < shape.colourTable.size(); ++i) {
            entry += Be16(std::uint16_t(i));
            for (std::uint8_t level : shape.colourTable[i]) entry += std::string(2, char(level));
        }
    }
    return Full("stsd", Be32(1) + Be32(std::uint32_t(4 + entry.size())) + entry);
}

// A track whose samples have these sizes and whose chunks begin at these offsets.
inline std::string Track(const TrackShape &shape, const std::vector<std::uint32_t> &sizes,
                         const std::vector<std::uint64_t> &chunkOffsets) {
    std::string stts;
    if (shape.durations.empty()) {
        stts = Be32(1) + Be32(std::uint32_t(sizes.size())) + Be32(60);
    } else {
        stts = Be32(std::uint32_t(shape.durations.size()));
        for (const auto &[count, duration] : shape.durations) stts += Be32(count) + Be32(duration);
    }
    std::string stsc = Be32(std::uint32_t(shape.chunkRuns.size()));
    for (const auto &[first, samples] : shape.chunkRuns) stsc += Be32(first) + Be32(samples) + Be32(1);
    std::string stsz = Be32(shape.commonSize) + Be32(std::uint32_t(sizes.size()));
    if (shape.commonSize == 0) {
        for (std::uint32_t size : sizes) stsz += Be32(size);
    }
    std::string offsets = Be32(std::uint32_t(chunkOffsets.size()));
    for (std::uint64_t offset : chunkOffsets) offsets += shape.co64 ? Be64(offset) : Be32(std::uint32_t(offset));

    std::string stbl = SampleDescription(shape) + Full("stts", stts);
    if (shape.sync) {
        std::string stss = Be32(std::uint32_t(shape.sync->size()));
        for (std::uint32_t number : *shape.sync) stss += Be32(number);
        stbl += Full("stss", stss);
    }
    stbl += Full("stsc", stsc) + Full("stsz", stsz) + Full(shape.co64 ? "co64" : "stco", offsets);
    const std::string mdhd = Full("mdhd", Be32(0) + Be32(0) + Be32(shape.timeScale) + Be32(0) + Be32(0));
    const std::string hdlr = Full("hdlr", "mhlr" + shape.handler + std::string(12, '\0') + "\0");
    const std::string minf = Atom("minf", Full("vmhd", std::string(8, '\0')) + Atom("stbl", stbl));
    std::string trak = Full("tkhd", std::string(80, '\0'));
    if (shape.edits > 0) {
        std::string elst = Be32(shape.edits);
        for (std::uint32_t i = 0; i < shape.edits; ++i) elst += Be32(100) + Be32(0) + Be32(0x10000);
        trak += Atom("edts", Full("elst", elst));
    }
    return Atom("trak", trak + Atom("mdia", mdhd + hdlr + minf));
}

// A sound track: its description's version 0 fields, version 1's four
// (when `version` is 1) or version 2's (when 2: rate, channels, bits,
// flags, bytes and frames a packet), the atoms after them, and its tables.
struct SoundShape {
    std::string format = "twos";
    std::uint16_t version = 0;
    std::uint16_t channels = 1;
    std::uint16_t sampleSize = 16;
    std::uint32_t rate = 8000;
    std::array<std::uint32_t, 4> version1{};  // samples a packet, bytes a packet, bytes a frame, bytes a sample
    double rate64 = 8000;                     // version 2
    std::array<std::uint32_t, 4> version2{};  // bits a channel, flags, bytes a packet, frames a packet
    std::string atoms;
    std::uint32_t timeScale = 8000;
    std::uint32_t commonSize = 2;  // stsz's one size, or 0 for `sizes`
    std::uint32_t samples = 0;     // stsz's count
    std::vector<std::uint32_t> sizes;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> durations = {{0, 1}};  // stts; count 0: `samples`
    std::vector<std::pair<std::uint32_t, std::uint32_t>> chunkRuns = {{1, 0}};  // samples 0: all in chunk 1
    std::vector<std::int32_t> editMediaTimes;                                   // elst, each edit 1 s of movie time
    bool co64 = false;
};

inline std::string SoundDescription(const SoundShape &shape) {
    std::string entry = shape.format + std::string(6, '\0') + Be16(1);
    entry += Be16(shape.version) + Be16(0) + "dovu";
    if (shape.version == 2) {
        entry += Be16(3) + Be16(16) + Be16(0xFFFE) + Be16(0) + Be32(0x10000) + Be32(72);
        std::uint64_t bits = 0;
        std::memcpy(&bits, &shape.rate64, 8);
        entry += Be64(bits) + Be32(shape.channels) + Be32(0x7F000000);
        for (std::uint32_t field : shape.version2) entry += Be32(field);
    } else {
        entry += Be16(shape.channels) + Be16(shape.sampleSize) + Be16(0) + Be16(0) + Be32(shape.rate << 16);
        if (shape.version == 1) {
            for (std::uint32_t field : shape.version1) entry += Be32(field);
        }
    }
    entry += shape.atoms;
    return Full("stsd", Be32(1) + Be32(std::uint32_t(4 + entry.size())) + entry);
}

// A sound track whose chunks begin at these offsets.
inline std::string SoundTrack(const SoundShape &shape, const std::vector<std::uint64_t> &chunkOffsets) {
    std::string stts = Be32(std::uint32_t(shape.durations.size()));
    for (const auto &[count, duration] : shape.durations)
        stts += Be32(count == 0 ? shape.samples : count) + Be32(duration);
    std::string stsc = Be32(std::uint32_t(shape.chunkRuns.size()));
    for (const auto &[first, samples] : shape.chunkRuns)
        stsc += Be32(first) + Be32(samples == 0 ? shape.samples : samples) + Be32(1);
    std::string stsz = Be32(shape.commonSize) + Be32(shape.samples);
    if (shape.commonSize == 0) {
        for (std::uint32_t size : shape.sizes) stsz += Be32(size);
    }
    std::string offsets = Be32(std::uint32_t(chunkOffsets.size()));
    for (std::uint64_t offset : chunkOffsets) offsets += shape.co64 ? Be64(offset) : Be32(std::uint32_t(offset));
    const std::string stbl = SoundDescription(shape) + Full("stts", stts) + Full("stsc", stsc) + Full("stsz", stsz) +
                             Full(shape.co64 ? "co64" : "stco", offsets);
    const std::string mdhd = Full("mdhd", Be32(0) + Be32(0) + Be32(shape.timeScale) + Be32(0) + Be32(0));
    const std::string hdlr = Full("hdlr", "mhlrsoun" + std::string(12, '\0') + "\0");
    std::string trak = Full("tkhd", std::string(80, '\0'));
    if (!shape.editMediaTimes.empty()) {
        std::string elst = Be32(std::uint32_t(shape.editMediaTimes.size()));
        for (std::int32_t time : shape.editMediaTimes) elst += Be32(1000) + Be32(std::uint32_t(time)) + Be32(0x10000);
        trak += Atom("edts", Full("elst", elst));
    }
    return Atom("trak", trak + Atom("mdia", mdhd + hdlr +
                                                Atom("minf", Full("smhd", std::string(4, '\0')) + Atom("stbl", stbl))));
}

struct MovieLayout {
    bool headerFirst = false;  // moov before mdat
    bool mediaSize64 = false;  // mdat with the 64-bit size
    bool mediaToEnd = false;   // mdat of size 0, last in the file (after moov)
    std::string beforeTracks;  // atoms in moov before the video track (another track, free space)
    std::uint32_t samplesPerChunk = 1;
};

// A whole movie: ftyp, then mdat holding the samples one after another and
// moov (either way round).  Chunks hold `samplesPerChunk` samples each.
inline std::string Movie(TrackShape shape, const std::vector<std::string> &samples, const MovieLayout &layout = {}) {
    std::vector<std::uint32_t> sizes;
    std::string media;
    for (const std::string &sample : samples) {
        sizes.push_back(std::uint32_t(sample.size()));
        media += sample;
    }
    if (layout.samplesPerChunk != 1) shape.chunkRuns = {{1, layout.samplesPerChunk}};
    const std::string ftyp = Atom("ftyp", "qt  " + Be32(0x200) + "qt  ");
    const std::size_t mediaHeader = layout.mediaSize64 ? 16 : 8;
    auto moovFor = [&](std::uint64_t mediaStart) {
        std::vector<std::uint64_t> offsets;
        std::uint64_t at = mediaStart;
        for (std::size_t i = 0; i < samples.size(); ++i) {
            if (i % layout.samplesPerChunk == 0) offsets.push_back(at);
            at += samples[i].size();
        }
        return Atom("moov", Full("mvhd", std::string(96, '\0')) + layout.beforeTracks + Track(shape, sizes, offsets));
    };
    const std::string mdat = layout.mediaSize64  ? Atom64("mdat", media)
                             : layout.mediaToEnd ? AtomToEnd("mdat", media)
                                                 : Atom("mdat", media);
    if (layout.headerFirst || layout.mediaToEnd) {
        const std::size_t moovSize = moovFor(0).size();
        return ftyp + moovFor(ftyp.size() + moovSize + mediaHeader) + mdat;
    }
    const std::string moov = moovFor(ftyp.size() + mediaHeader);
    return ftyp + mdat + moov;
}

// A movie of these video samples, and a sound track whose chunks lie in a
// media data atom after the movie header.
inline std::string MovieWithSound(const std::vector<std::string> &videoSamples, const SoundShape &sound,
                                  const std::vector<std::string> &soundChunks) {
    auto build = [&](std::uint64_t soundMedia) {
        std::vector<std::uint64_t> offsets;
        std::uint64_t at = soundMedia + 8;
        for (const std::string &chunk : soundChunks) {
            offsets.push_back(at);
            at += chunk.size();
        }
        MovieLayout layout;
        layout.beforeTracks = SoundTrack(sound, offsets);
        return Movie(TrackShape{}, videoSamples, layout);
    };
    std::string media;
    for (const std::string &chunk : soundChunks) media += chunk;
    return build(build(0).size()) + Atom("mdat", media);
}

}  // namespace dovu::test::qt
