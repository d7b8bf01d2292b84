// SPDX-License-Identifier: BSD-2-Clause
#include "media/film/film_cinepak.h"

#include <algorithm>
#include <optional>

namespace dovu::host {

namespace {

constexpr std::uint32_t kFrameHeaderBytes = 10;
constexpr std::uint32_t kStripHeaderBytes = 12;
// The extra bytes a frame may carry after its header, in the order tried.
constexpr std::uint32_t kExtraByteCounts[] = {0, 2, 6};

bool IsStripIdentifier(std::uint8_t id) { return id == 0x10 || id == 0x11; }

// How a frame's strips lie when they begin at `at`: whether the first one's
// header is a strip's, and whether all of them end exactly where the frame
// does (or one byte before, a padded frame).
struct StripWalk {
    bool firstFits = false;
    bool endsWithFrame = false;
};

StripWalk WalkStrips(ByteReader64 frame, std::uint32_t strips, std::uint64_t at) {
    StripWalk walk;
    const std::uint64_t end = frame.size();
    for (std::uint32_t i = 0; i < strips; ++i) {
        frame.seek(at);
        const std::uint8_t id = frame.u8();
        const std::uint32_t size = frame.be24();
        if (frame.exhausted() || !IsStripIdentifier(id) || size < kStripHeaderBytes || at + size > end) return walk;
        if (i == 0) walk.firstFits = true;
        at += size;
    }
    walk.endsWithFrame = strips > 0 && (at == end || at + 1 == end);
    return walk;
}

}  // namespace

FilmCinepakFix MakePlainCinepakFrame(ByteSpan file, TrackSample &sample) {
    FilmCinepakFix fix;
    if (sample.size < kFrameHeaderBytes) return fix;
    const ByteReader64 frame = file.Part(sample.offset, sample.size);
    ByteReader64 header = frame;
    header.skip(1);
    const std::uint32_t length = header.be24();
    header.seek(8);
    const std::uint32_t strips = header.be16();
    // The first count at which the strips end with the frame; else the
    // first at which a strip begins.
    std::optional<std::uint32_t> extra;
    for (std::uint32_t count : kExtraByteCounts) {
        if (WalkStrips(frame, strips, kFrameHeaderBytes + count).endsWithFrame) {
            extra = count;
            break;
        }
    }
    for (std::uint32_t count : kExtraByteCounts) {
        if (!extra && WalkStrips(frame, strips, kFrameHeaderBytes + count).firstFits) extra = count;
    }
    if (!extra) return fix;
    const std::uint32_t plainLength = sample.size - *extra;
    if (*extra == 0 && length == plainLength) return fix;
    fix.extraBytes = *extra;
    fix.lengthSet = length != plainLength;
    const std::uint8_t *bytes = file.At(sample.offset);
    std::copy_n(bytes, kFrameHeaderBytes, sample.head.begin());
    sample.head[1] = static_cast<std::uint8_t>(plainLength >> 16);
    sample.head[2] = static_cast<std::uint8_t>(plainLength >> 8);
    sample.head[3] = static_cast<std::uint8_t>(plainLength);
    sample.headSize = kFrameHeaderBytes;
    sample.replaced = kFrameHeaderBytes + *extra;
    return fix;
}

}  // namespace dovu::host
