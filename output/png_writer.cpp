// SPDX-License-Identifier: BSD-2-Clause
#include "output/png_writer.h"

#include "output/palette_lookup.h"
#include "output/row_deflater.h"

#include <libdeflate.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

namespace dovu::host {

namespace {

// Level 4 of libdeflate, for pictures of colours of more than 256 KiB: on Cinepak and
// Video 1 pictures from 640x480 to 1080p it is within a few percent of level
// 6 in size at 0.6 to 0.8 of its time, and smaller than zlib's level 6
// (dovu-png-settings measures every filter and level).
constexpr int kCompressionLevel = 4;
constexpr std::size_t kLargestSmallPicture = std::size_t{1} << 18;  // bytes of pixels: 320x240 is 225 KiB
constexpr std::uint8_t kFilterNone = 0;
constexpr std::uint8_t kFilterUp = 2;
// PNG caps a chunk's length at 2^31 - 1; the image data is cut well below.
constexpr std::size_t kLargestDataChunk = std::size_t{1} << 30;

void PutBigEndian32(std::uint8_t *out, std::uint32_t value) {
    out[0] = static_cast<std::uint8_t>(value >> 24);
    out[1] = static_cast<std::uint8_t>(value >> 16);
    out[2] = static_cast<std::uint8_t>(value >> 8);
    out[3] = static_cast<std::uint8_t>(value);
}

// A chunk is its length, its type, its data and the CRC-32 of type and data.
bool WriteChunk(std::FILE *out, const char (&type)[5], const std::uint8_t *data, std::size_t size) {
    std::uint8_t head[8];
    PutBigEndian32(head, static_cast<std::uint32_t>(size));
    std::memcpy(head + 4, type, 4);
    std::uint32_t crc = libdeflate_crc32(0, head + 4, 4);
    if (size > 0) crc = libdeflate_crc32(crc, data, size);
    std::uint8_t tail[4];
    PutBigEndian32(tail, crc);
    return std::fwrite(head, 1, sizeof head, out) == sizeof head &&
           (size == 0 || std::fwrite(data, 1, size, out) == size) && std::fwrite(tail, 1, sizeof tail, out) == 4;
}

// One row in PNG's order, red first, behind its filter byte.
void PutRow(const std::uint8_t *bgr, const std::uint8_t *above, std::size_t stride, std::uint8_t *out) {
    if (above != nullptr && std::memcmp(bgr, above, stride) == 0) {
        out[0] = kFilterUp;
        std::memset(out + 1, 0, stride);
        return;
    }
    out[0] = kFilterNone;
    ++out;
    for (std::size_t i = 0; i < stride; i += 3) {
        out[i] = bgr[i + 2];
        out[i + 1] = bgr[i + 1];
        out[i + 2] = bgr[i];
    }
}

}  // namespace

void PngEncoder::Buffer::Reserve(std::size_t wanted) {
    if (wanted <= size) return;
    bytes.reset();
    size = 0;
    bytes.reset(new std::uint8_t[wanted]);  // not value-initialised: no zero-fill
    size = wanted;
}

PngEncoder::PngEncoder() = default;

PngEncoder::~PngEncoder() { libdeflate_free_compressor(compressor_); }

bool PngEncoder::Encode(std::uint32_t width, std::uint32_t height, const std::uint8_t *bgr,
                        const PaletteLookup *palette, std::string &error) {
    compressedSize_ = 0;
    paletteEntries_ = 0;
    // PNG sizes are at most 2^31 - 1 each; the filtered rows must fit in memory.
    constexpr std::uint32_t kLargestSide = 0x7FFFFFFF;
    const std::size_t stride = std::size_t{width} * 3;
    if (width == 0 || height == 0 || width > kLargestSide || height > kLargestSide ||
        stride + 1 > std::numeric_limits<std::size_t>::max() / height) {
        error = "the picture is too large for a PNG file";
        return false;
    }
    width_ = width;
    height_ = height;
    try {
        rows_.Reserve((stride + 1) * height);
    } catch (const std::bad_alloc &) {
        error = "out of memory";
        return false;
    }
    if (palette != nullptr && palette->usable() && FilterIndexRows(bgr, stride, *palette)) {
        const std::size_t rowSize = std::size_t{width} + 1;
        if (!Compress(rowSize * height, rowSize, 1, error)) return false;
        // The PLTE chunk costs 12 + 3 bytes an entry.  Where it outweighs
        // the image data (pictures of a few hundred pixels), colours may
        // make the smaller file: the smaller of the two is kept.
        const std::size_t paletteBytes = 12 + 3 * std::size_t{palette->entryCount()};
        const std::size_t indexedBytes = compressedSize_ + paletteBytes;
        if (paletteBytes <= compressedSize_) return UseIndexed(*palette);
        FilterColourRows(bgr, stride);
        if (!Compress((stride + 1) * height, stride + 1, 3, error)) return false;
        if (compressedSize_ <= indexedBytes) return true;
        FilterIndexRows(bgr, stride, *palette);
        if (!Compress(rowSize * height, rowSize, 1, error)) return false;
        return UseIndexed(*palette);
    }
    FilterColourRows(bgr, stride);
    return Compress((stride + 1) * height, stride + 1, 3, error);
}

bool PngEncoder::UseIndexed(const PaletteLookup &palette) {
    paletteEntries_ = palette.entryCount();
    std::memcpy(paletteRedGreenBlue_.data(), palette.redGreenBlue(), 3 * std::size_t{paletteEntries_});
    return true;
}

void PngEncoder::FilterColourRows(const std::uint8_t *bgr, std::size_t stride) {
    for (std::size_t y = 0; y < height_; ++y) {
        PutRow(bgr + y * stride, y == 0 ? nullptr : bgr + (y - 1) * stride, stride,
               rows_.bytes.get() + y * (stride + 1));
    }
}

// Every row takes None.  A row of the same colours as the row above takes
// its indices (Video 1's blocks repeat their rows: 44 to 51 % of the rows
// of its 8-bit testsrc2 clips), the others are mapped.  The first colour
// outside the palette ends the mapping.
bool PngEncoder::FilterIndexRows(const std::uint8_t *bgr, std::size_t stride, const PaletteLookup &palette) {
    const std::size_t width = stride / 3;
    for (std::size_t y = 0; y < height_; ++y) {
        const std::uint8_t *row = bgr + y * stride;
        std::uint8_t *out = rows_.bytes.get() + y * (width + 1);
        out[0] = kFilterNone;
        if (y > 0 && std::memcmp(row, row - stride, stride) == 0) {
            std::memcpy(out + 1, out + 1 - (width + 1), width);
            continue;
        }
        if (!palette.Map(row, width, out + 1)) return false;
    }
    return true;
}

bool PngEncoder::Compress(std::size_t rowsSize, std::size_t rowSize, std::size_t pixelSize, std::string &error) {
    const bool small = pixelSize == 1 || rowsSize - height_ <= kLargestSmallPicture;
    try {
        if (small) {
            if (smallPictureDeflater_ == nullptr) smallPictureDeflater_ = std::make_unique<RowDeflater>();
            const std::size_t size = smallPictureDeflater_->Plan(rows_.bytes.get(), rowsSize, rowSize, pixelSize);
            compressed_.Reserve(size);
            smallPictureDeflater_->Write(compressed_.bytes.get());
            compressedSize_ = size;
            return true;
        }
        if (compressor_ == nullptr) compressor_ = libdeflate_alloc_compressor(kCompressionLevel);
        if (compressor_ == nullptr) throw std::bad_alloc();
        compressed_.Reserve(libdeflate_zlib_compress_bound(compressor_, rowsSize));
    } catch (const std::bad_alloc &) {
        error = "out of memory";
        return false;
    }
    compressedSize_ =
        libdeflate_zlib_compress(compressor_, rows_.bytes.get(), rowsSize, compressed_.bytes.get(), compressed_.size);
    if (compressedSize_ == 0) {
        error = "the compressor failed";
        return false;
    }
    return true;
}

bool PngEncoder::Write(std::FILE *out, std::string &error) const {
    static constexpr std::array<std::uint8_t, 8> kSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // Width, height, 8 bits a sample, colour type 2 (RGB) or 3 (palette
    // indices), deflate, adaptive filtering, no interlace.
    std::uint8_t header[13] = {};
    PutBigEndian32(header, width_);
    PutBigEndian32(header + 4, height_);
    header[8] = 8;
    header[9] = indexed() ? 3 : 2;
    bool ok = compressedSize_ > 0 && std::fwrite(kSignature.data(), 1, kSignature.size(), out) == kSignature.size() &&
              WriteChunk(out, "IHDR", header, sizeof header) &&
              (!indexed() || WriteChunk(out, "PLTE", paletteRedGreenBlue_.data(), 3 * std::size_t{paletteEntries_}));
    for (std::size_t done = 0; ok && done < compressedSize_;) {
        const std::size_t size = std::min(kLargestDataChunk, compressedSize_ - done);
        ok = WriteChunk(out, "IDAT", compressed_.bytes.get() + done, size);
        done += size;
    }
    ok = ok && WriteChunk(out, "IEND", nullptr, 0);
    if (!ok || std::fflush(out) != 0 || std::ferror(out)) {
        error = compressedSize_ == 0 ? "no picture encoded" : std::string("write failed: ") + std::strerror(errno);
        return false;
    }
    return true;
}

bool WritePng(std::FILE *out, std::uint32_t width, std::uint32_t height, const std::uint8_t *bgr, std::string &error) {
    PngEncoder encoder;
    return encoder.Encode(width, height, bgr, error) && encoder.Write(out, error);
}

}  // namespace dovu::host
