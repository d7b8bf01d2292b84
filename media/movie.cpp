// SPDX-License-Identifier: BSD-2-Clause
#include "media/movie.h"

#include <algorithm>
#include <numeric>

#include "platform/four_character_code.h"

namespace dovu::host {

Rate ReducedRate(std::uint64_t numerator, std::uint64_t denominator) {
    if (numerator == 0 || denominator == 0) return {};
    const std::uint64_t common = std::gcd(numerator, denominator);
    return {numerator / common, denominator / common};
}

std::uint32_t DirectPixelBytes(DirectPixels pixels) {
    switch (pixels) {
        case DirectPixels::None: return 0;
        case DirectPixels::Rgb555Little:
        case DirectPixels::Rgb565Little:
        case DirectPixels::Rgb555Big: return 2;
        case DirectPixels::Bgr24:
        case DirectPixels::Rgb24: return 3;
        case DirectPixels::Bgrx32:
        case DirectPixels::Xrgb32: return 4;
    }
    return 0;
}

bool HoldsFrame(const VideoStreamFormat &format, std::uint32_t size) {
    // Every Cinepak frame begins with a 10-byte header: flags, length,
    // width, height and its count of strips.
    constexpr std::uint32_t kCinepakHeaderBytes = 10;
    if (size == 0) return false;
    if (format.uncompressed || format.direct != DirectPixels::None) {
        const std::uint64_t pixelBytes = format.uncompressed ? 1 : DirectPixelBytes(format.direct);
        const std::uint64_t row = static_cast<std::uint64_t>(format.width) * pixelBytes;
        const std::uint64_t rows = static_cast<std::uint64_t>(format.height);
        if (rows == 0) return false;
        if (format.rows.unpaddedWhenExact && size == row * rows) return true;
        // The padding after the last row is no pixel of the picture.
        const std::uint64_t stride = std::max<std::uint64_t>(format.rows.stride, row);
        return size >= stride * (rows - 1) + row;
    }
    const bool cinepak =
        FourCharacterCode::FromLittleEndian(format.compression).SameIgnoringCase(FourCharacterCode("cvid"));
    if (cinepak) return size >= kCinepakHeaderBytes;
    return true;
}

std::string ShortFrameText(const VideoStreamFormat &format, std::uint32_t frameNumber, std::uint32_t size) {
    return "frame " + std::to_string(frameNumber) +
           (format.uncompressed || format.direct != DirectPixels::None
                ? " is shorter than a picture"
                : " is too short to be a frame (" + std::to_string(size) + (size == 1 ? " byte)" : " bytes)"));
}

const std::uint8_t *SampleBytes(ByteSpan file, const TrackSample &sample, std::vector<std::uint8_t> &scratch,
                                std::uint32_t &size) {
    if (sample.headSize == 0 && sample.replaced == 0) {
        size = sample.size;
        return file.At(sample.offset);
    }
    const std::uint32_t headSize = std::min(sample.headSize, kMaxSampleHead);
    const std::uint32_t replaced = std::min(sample.replaced, sample.size);
    const std::uint32_t rest = sample.size - replaced;
    scratch.resize(std::size_t{headSize} + rest);
    std::copy_n(sample.head.begin(), headSize, scratch.begin());
    std::copy_n(file.At(sample.offset + replaced), rest, scratch.begin() + headSize);
    size = static_cast<std::uint32_t>(scratch.size());
    return scratch.data();
}

std::string CompressionText(std::uint32_t compression) {
    // The small numbers are the bitmap formats' own constants, anything else
    // is a four-character code.  The text names the compression whole, so a
    // sentence puts it where a noun goes and adds no "compression" of its own.
    switch (compression) {
        case 0: return "uncompressed (0)";
        case 1: return "RLE8 (1)";
        case 2: return "RLE4 (2)";
        case 3: return "bitfields (3)";
        default: break;
    }
    if (compression < 256) return "compression " + std::to_string(compression);
    return FourCharacterCode::FromLittleEndian(compression).Quoted();
}

}  // namespace dovu::host
