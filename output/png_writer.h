// SPDX-License-Identifier: BSD-2-Clause
// Writes a picture in the modules' layout (blue, green, red, rows of exactly
// width * 3 bytes, top row first) as an 8-bit RGB PNG, or, given the
// palette it was painted from, as an 8-bit palette PNG: one index a pixel,
// a third of the bytes to compress, with the palette's entries up to the
// last one the pixels may name.  A picture with a colour outside the
// palette is written as RGB.
//
// The image data is one zlib stream.  Rows of colours are filtered with
// None, except a row equal to the row above, which takes Up (all zeros): the
// repeat then costs almost nothing even where it lies further back than the
// compressor looks.  Rows of indices all take None: there a row of zeros
// would hide the row it repeats from the row below, and files of dithered
// pictures came out 2 to 4 % larger with it.  Pictures of colours of more
// than 256 KiB are compressed by libdeflate; smaller ones, and indices at
// every size, by RowDeflater (row_deflater.h), which looks first for the
// repeats that video pictures are made of, at the row above, two rows above
// and the pixel to the left, and is several times faster there than any
// level of libdeflate that makes files as small.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

struct libdeflate_compressor;

namespace dovu::host {

class PaletteLookup;
class RowDeflater;

// One encoder per thread; its buffers are kept from picture to picture.
class PngEncoder {
public:
    PngEncoder();
    ~PngEncoder();
    PngEncoder(const PngEncoder &) = delete;
    PngEncoder &operator=(const PngEncoder &) = delete;

    // Compresses the picture; gives false and the reason on failure.  With
    // a usable `palette`, as palette indices when every colour has one.
    bool Encode(std::uint32_t width, std::uint32_t height, const std::uint8_t *bgr, std::string &error) {
        return Encode(width, height, bgr, nullptr, error);
    }
    bool Encode(std::uint32_t width, std::uint32_t height, const std::uint8_t *bgr, const PaletteLookup *palette,
                std::string &error);

    // The last encoded picture was written as palette indices.
    bool indexed() const { return paletteEntries_ > 0; }

    // Writes the last encoded picture as a whole PNG file to an open file.
    bool Write(std::FILE *out, std::string &error) const;

private:
    // Fills rows_ with the filtered rows of colours, or of indices (false
    // when a colour is outside the palette).
    void FilterColourRows(const std::uint8_t *bgr, std::size_t stride);
    bool FilterIndexRows(const std::uint8_t *bgr, std::size_t stride, const PaletteLookup &palette);
    bool Compress(std::size_t rowsSize, std::size_t rowSize, std::size_t pixelSize, std::string &error);
    // The compressed rows are indices: the PLTE is the palette's.
    bool UseIndexed(const PaletteLookup &palette);

    libdeflate_compressor *compressor_ = nullptr;  // both made when first needed
    std::unique_ptr<RowDeflater> smallPictureDeflater_;
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
    std::uint32_t paletteEntries_ = 0;  // 0: RGB
    std::array<std::uint8_t, 3 * 256> paletteRedGreenBlue_{};
    // Grown, never zero-filled: the compressed stream's room is its worst
    // case, of which it mostly fills a tenth, and pages never written are
    // never made resident.
    struct Buffer {
        std::unique_ptr<std::uint8_t[]> bytes;
        std::size_t size = 0;
        void Reserve(std::size_t wanted);
    };
    Buffer rows_;        // each row: its filter byte, then red, green, blue (or the indices)
    Buffer compressed_;  // the zlib stream
    std::size_t compressedSize_ = 0;
};

// Encodes and writes in one step (a fresh encoder each call).
bool WritePng(std::FILE *out, std::uint32_t width, std::uint32_t height, const std::uint8_t *bgr, std::string &error);

}  // namespace dovu::host
