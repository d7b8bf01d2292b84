// SPDX-License-Identifier: BSD-2-Clause
// Builds small Sega FILM files byte by byte for the reader's tests: the
// FILM header, FDSC, STAB and the samples after them, with every length
// and offset filled in unless a test says otherwise.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/quicktime_builder.h"

namespace dovu::test::film {

using qt::Be16;
using qt::Be32;

// A sample: its bytes, and the two info words of its table entry.
struct FilmSample {
    std::string bytes;
    std::uint32_t info1 = 0;  // 0xFFFFFFFF for sound; else the time, bit 31 for a frame that is not a key frame
    std::uint32_t info2 = 1;  // a frame's duration
    std::optional<std::uint32_t> offset = {};  // the entry's offset, when it should not be where the bytes are
};

inline FilmSample Sound(std::string bytes) { return FilmSample{std::move(bytes), 0xFFFF'FFFFu, 1, {}}; }

struct FilmShape {
    std::string version = "1.09";
    std::string code = "cvid";
    std::uint32_t width = 4;
    std::uint32_t height = 4;
    std::uint8_t depth = 24;
    std::uint8_t channels = 0;
    std::uint8_t bits = 8;
    std::uint8_t compression = 0;
    std::uint16_t rate = 0;
    std::uint32_t timeBase = 10;
    std::optional<std::uint32_t> declaredEntries;  // STAB's count, when it should not be the entries'
    std::string beforeTable;                       // header chunks between FDSC and STAB
    std::string afterTable;                        // bytes the header holds after STAB
    bool description = true;                       // FDSC written
    bool table = true;                             // STAB written
};

inline std::string Chunk(const std::string &type, const std::string &payload) {
    return type + Be32(std::uint32_t(8 + payload.size())) + payload;
}

inline std::string Film(const FilmShape &shape, const std::vector<FilmSample> &samples) {
    std::string fdsc = shape.code + Be32(shape.height) + Be32(shape.width) + std::string(1, char(shape.depth));
    fdsc += std::string{char(shape.channels), char(shape.bits), char(shape.compression)} + Be16(shape.rate);
    fdsc += std::string(6, '\0');
    std::string entries;
    std::string media;
    for (const FilmSample &sample : samples) {
        entries += Be32(sample.offset.value_or(std::uint32_t(media.size()))) + Be32(std::uint32_t(sample.bytes.size()));
        entries += Be32(sample.info1) + Be32(sample.info2);
        media += sample.bytes;
    }
    const std::string stab =
        Be32(shape.timeBase) + Be32(shape.declaredEntries.value_or(std::uint32_t(samples.size()))) + entries;
    std::string chunks = (shape.description ? Chunk("FDSC", fdsc) : "") + shape.beforeTable +
                         (shape.table ? Chunk("STAB", stab) : "") + shape.afterTable;
    const std::string head = "FILM" + Be32(std::uint32_t(16 + chunks.size())) + shape.version + std::string(4, '\0');
    return head + chunks + media;
}

// A FILM Cinepak frame from a plain one: `extra` zero bytes after its
// 10-byte header, and its length field the frame's size less `lengthBelow`.
inline std::string FilmFrame(const std::vector<std::uint8_t> &plain, std::uint32_t extra, std::uint32_t lengthBelow) {
    std::string frame(plain.begin(), plain.end());
    frame.insert(10, std::string(extra, '\0'));
    const std::uint32_t length = std::uint32_t(frame.size()) - lengthBelow;
    frame[1] = char(length >> 16);
    frame[2] = char(length >> 8);
    frame[3] = char(length);
    return frame;
}

}  // namespace dovu::test::film
