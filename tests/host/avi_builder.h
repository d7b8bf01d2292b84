// SPDX-License-Identifier: BSD-2-Clause
// Builds AVI files byte by byte for tests, including the ways in which
// real files break the rules.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace dovu::test {

inline std::string Le16(std::uint16_t v) { return {char(v & 0xFF), char(v >> 8)}; }
inline std::string Le32(std::uint32_t v) {
    return {char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char(v >> 24)};
}

// A chunk: id, size, payload, and a pad byte after an odd payload unless
// `pad` is false.  `declaredSize` replaces the true size when set.
inline std::string Chunk(const std::string &id, const std::string &payload, bool pad = true,
                         std::int64_t declaredSize = -1) {
    const std::uint32_t size =
        declaredSize >= 0 ? static_cast<std::uint32_t>(declaredSize) : static_cast<std::uint32_t>(payload.size());
    std::string out = id + Le32(size) + payload;
    if (pad && payload.size() % 2 == 1) out += '\0';
    return out;
}

inline std::string List(const std::string &type, const std::string &body, std::int64_t declaredSize = -1) {
    return Chunk("LIST", type + body, true, declaredSize);
}

struct StreamShape {
    std::int32_t width = 3;
    std::int32_t height = 2;
    std::uint16_t bitCount = 8;
    std::uint32_t compression = 0;
    std::string handler = std::string(4, '\0');
    std::uint32_t colorsUsed = 4;
    std::uint32_t headerSize = 40;
    // Entries as stored in strf: blue, green, red, reserved.
    std::vector<std::uint32_t> palette = {0x00010203, 0x00111213, 0x00212223, 0x00313233};
    std::uint32_t rate = 10;
    std::uint32_t scale = 1;
    std::string type = "vids";
    std::uint32_t declaredFrames = 0;  // strh dwLength
};

inline std::string Strh(const StreamShape &s) {
    std::string h = s.type + s.handler + Le32(0) + Le16(0) + Le16(0) + Le32(0) + Le32(s.scale) + Le32(s.rate) +
                    Le32(0) + Le32(s.declaredFrames) + Le32(0) + Le32(0xFFFFFFFF) + Le32(0);
    h += Le16(0) + Le16(0) + Le16(static_cast<std::uint16_t>(s.width)) + Le16(static_cast<std::uint16_t>(s.height));
    return Chunk("strh", h);
}

inline std::string StrfPayload(const StreamShape &s) {
    std::string f = Le32(s.headerSize) + Le32(static_cast<std::uint32_t>(s.width)) +
                    Le32(static_cast<std::uint32_t>(s.height)) + Le16(1) + Le16(s.bitCount) + Le32(s.compression) +
                    Le32(0) + Le32(0) + Le32(0) + Le32(s.colorsUsed) + Le32(0);
    if (s.headerSize > 40) f += std::string(s.headerSize - 40, '\0');
    for (std::uint32_t entry : s.palette) f += Le32(entry);
    return f;
}

inline std::string Strl(const StreamShape &s) { return List("strl", Strh(s) + Chunk("strf", StrfPayload(s))); }

inline std::string Avih() { return Chunk("avih", Le32(100000) + std::string(52, '\0')); }

inline std::string Hdrl(const std::vector<StreamShape> &streams) {
    std::string body = Avih();
    for (const StreamShape &s : streams) body += Strl(s);
    return List("hdrl", body);
}

inline std::string Riff(const std::string &type, const std::string &body, std::int64_t declaredSize = -1) {
    return Chunk("RIFF", type + body, true, declaredSize);
}

// A whole file: RIFF 'AVI ' with hdrl for `stream`, movi with `moviBody`,
// and `tail` (idx1 or anything else) after movi.
inline std::string Avi(const StreamShape &stream, const std::string &moviBody, const std::string &tail = "") {
    return Riff("AVI ", Hdrl({stream}) + List("movi", moviBody) + tail);
}

// Frame chunks for stream 0.
inline std::string Frame(const std::string &bytes, bool pad = true) { return Chunk("00db", bytes, pad); }

// A palette change: first entry, count (0 is 256), flags, entries red, green, blue, flags.
inline std::string PaletteChange(std::uint8_t first, std::uint8_t count,
                                 const std::vector<std::uint32_t> &redGreenBlue) {
    std::string payload = {char(first), char(count), 0, 0};
    for (std::uint32_t rgb : redGreenBlue) payload += {char(rgb >> 16), char((rgb >> 8) & 0xFF), char(rgb & 0xFF), 0};
    return Chunk("00pc", payload);
}

// An idx1 entry pointing at the chunk header at `offset` (relative to the
// 'movi' word or to the file, as the test chooses); flagged as a key frame
// unless `flags` says otherwise.
inline std::string IndexEntry(const std::string &id, std::uint32_t offset, std::uint32_t size,
                              std::uint32_t flags = 0x10) {
    return id + Le32(flags) + Le32(offset) + Le32(size);
}

}  // namespace dovu::test
