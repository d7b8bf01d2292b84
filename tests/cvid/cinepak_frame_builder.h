// SPDX-License-Identifier: BSD-2-Clause
// Builds Cinepak frames by hand for tests: strips of chunks, with every
// length and size field filled in (sizes are 24-bit after a one-byte
// identifier, as the format carries them).
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <vector>

namespace dovu::test {

using Bytes = std::vector<std::uint8_t>;

inline void PutBe16(Bytes &out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
}
inline void PutBe24(Bytes &out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value >> 16));
    PutBe16(out, value);
}
inline void PutBe32(Bytes &out, std::uint32_t value) {
    PutBe16(out, value >> 16);
    PutBe16(out, value);
}

// A codebook entry: four luminance samples and the U and V chroma bytes.
struct CinepakEntry {
    std::uint8_t y[4];
    std::uint8_t u = 0;
    std::uint8_t v = 0;
};

// An entry whose chroma bytes are 0 (chroma index 128): each sample Y paints
// blue Y+1, green Y-1, red Y+1, clamped.
inline CinepakEntry Grey(std::uint8_t y0, std::uint8_t y1, std::uint8_t y2, std::uint8_t y3) {
    return CinepakEntry{{y0, y1, y2, y3}, 0, 0};
}
inline CinepakEntry Grey(std::uint8_t y) { return Grey(y, y, y, y); }

// The pixel that a chroma-128 sample of luminance y paints.
inline std::array<std::uint8_t, 3> GreyPixel(int y) {
    auto clamp = [](int v) { return static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); };
    return {clamp(y + 1), clamp(y - 1), clamp(y + 1)};
}

struct CinepakChunk {
    std::uint8_t id;
    Bytes payload;
    std::optional<std::uint32_t> size;  // the size field, when it should not be 4 + payload

    static CinepakChunk Codebook(std::uint8_t id, std::initializer_list<CinepakEntry> entries) {
        return Codebook(id, std::vector<CinepakEntry>(entries));
    }
    static CinepakChunk Codebook(std::uint8_t id, const std::vector<CinepakEntry> &entries) {
        CinepakChunk chunk{id, {}, {}};
        for (const CinepakEntry &e : entries) chunk.AppendEntry(e);
        return chunk;
    }
    CinepakChunk &AppendWord(std::uint32_t word) {
        PutBe32(payload, word);
        return *this;
    }
    CinepakChunk &AppendEntry(const CinepakEntry &e) {
        for (std::uint8_t byte : e.y) payload.push_back(byte);
        payload.push_back(e.u);
        payload.push_back(e.v);
        return *this;
    }
    // A grey entry: its four luminance samples, no chroma.
    CinepakChunk &AppendGreyEntry(const std::array<std::uint8_t, 4> &y) {
        for (std::uint8_t byte : y) payload.push_back(byte);
        return *this;
    }
    CinepakChunk &Append(std::initializer_list<std::uint8_t> bytes) {
        for (std::uint8_t byte : bytes) payload.push_back(byte);
        return *this;
    }
};

inline CinepakChunk V4Full(std::initializer_list<CinepakEntry> entries) {
    return CinepakChunk::Codebook(0x20, entries);
}
inline CinepakChunk V1Full(std::initializer_list<CinepakEntry> entries) {
    return CinepakChunk::Codebook(0x22, entries);
}
// A grey codebook chunk (0x24 V4 full, 0x26 V1 full; 0x25 and 0x27 are
// selective and take flag words), 4 bytes an entry.
inline CinepakChunk GreyCodebook(std::uint8_t id, std::initializer_list<std::array<std::uint8_t, 4>> entries) {
    CinepakChunk chunk{id, {}, {}};
    for (const auto &y : entries) chunk.AppendGreyEntry(y);
    return chunk;
}
inline CinepakChunk Vectors(std::uint8_t id, std::initializer_list<std::uint8_t> bytes) {
    return CinepakChunk{id, Bytes(bytes), {}};
}
// Every block V1: one index byte per block.
inline CinepakChunk AllV1(std::initializer_list<std::uint8_t> indices) { return Vectors(0x32, indices); }

struct CinepakStrip {
    std::uint16_t height;
    std::vector<CinepakChunk> chunks;
    std::optional<std::uint32_t> size;  // the size field, when it should not be the strip's bytes
};

class CinepakFrame {
public:
    explicit CinepakFrame(std::uint8_t flags = 0) : flags_(flags) {}

    CinepakFrame &Strip(std::uint16_t height, std::vector<CinepakChunk> chunks) {
        strips_.push_back(CinepakStrip{height, std::move(chunks), {}});
        return *this;
    }
    CinepakFrame &Strip(CinepakStrip strip) {
        strips_.push_back(std::move(strip));
        return *this;
    }
    // Writes this strip count instead of the number of strips added.
    CinepakFrame &StripCount(std::uint16_t count) {
        stripCount_ = count;
        return *this;
    }

    // The frame; its length field holds the byte count plus `lengthAdjust`.
    Bytes Build(int lengthAdjust = 0) const {
        Bytes out;
        out.push_back(flags_);
        PutBe24(out, 0);
        PutBe16(out, 0);  // the frame's own width and height are not read
        PutBe16(out, 0);
        PutBe16(out, stripCount_.value_or(static_cast<std::uint16_t>(strips_.size())));
        std::uint32_t top = 0;
        for (const CinepakStrip &strip : strips_) {
            Bytes body;
            for (const CinepakChunk &chunk : strip.chunks) {
                body.push_back(chunk.id);
                PutBe24(body, chunk.size.value_or(static_cast<std::uint32_t>(chunk.payload.size() + 4)));
                body.insert(body.end(), chunk.payload.begin(), chunk.payload.end());
            }
            out.push_back(0x10);
            PutBe24(out, strip.size.value_or(static_cast<std::uint32_t>(body.size() + 12)));
            PutBe16(out, top);
            PutBe16(out, 0);
            PutBe16(out, strip.height);
            PutBe16(out, 0);
            out.insert(out.end(), body.begin(), body.end());
            top += strip.height;
        }
        const std::uint32_t length = static_cast<std::uint32_t>(static_cast<int>(out.size()) + lengthAdjust);
        out[1] = static_cast<std::uint8_t>(length >> 16);
        out[2] = static_cast<std::uint8_t>(length >> 8);
        out[3] = static_cast<std::uint8_t>(length);
        return out;
    }

private:
    std::uint8_t flags_;
    std::vector<CinepakStrip> strips_;
    std::optional<std::uint16_t> stripCount_;
};

}  // namespace dovu::test
