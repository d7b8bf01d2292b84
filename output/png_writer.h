// SPDX-License-Identifier: BSD-2-Clause
// Writes a picture in the modules' layout (blue, green, red, rows of exactly
// width * 3 bytes, top row first) as an 8-bit RGB PNG.
//
// The image data is one zlib stream.  Rows are filtered with None, except a
// row equal to the row above, which takes Up (all zeros): the repeat then
// costs almost nothing even where it lies further back than the compressor
// looks.  Pictures of more than 256 KiB are compressed by libdeflate; smaller
// ones by RowDeflater (row_deflater.h), which looks first for the repeats
// that video pictures are made of, at the row above, two rows above and the
// pixel to the left, and is several times faster there than any level of
// libdeflate that makes files as small.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

struct libdeflate_compressor;

namespace dovu::host {

class RowDeflater;

// One encoder per thread; its buffers are kept from picture to picture.
class PngEncoder {
public:
    PngEncoder();
    ~PngEncoder();
    PngEncoder(const PngEncoder &) = delete;
    PngEncoder &operator=(const PngEncoder &) = delete;

    // Compresses the picture; gives false and the reason on failure.
    bool Encode(std::uint32_t width, std::uint32_t height, const std::uint8_t *bgr, std::string &error);

    // Writes the last encoded picture as a whole PNG file to an open file.
    bool Write(std::FILE *out, std::string &error) const;

private:
    libdeflate_compressor *compressor_ = nullptr;  // both made when first needed
    std::unique_ptr<RowDeflater> smallPictureDeflater_;
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
    // Grown, never zero-filled: the compressed stream's room is its worst
    // case, of which it mostly fills a tenth, and pages never written are
    // never made resident.
    struct Buffer {
        std::unique_ptr<std::uint8_t[]> bytes;
        std::size_t size = 0;
        void Reserve(std::size_t wanted);
    };
    Buffer rows_;        // each row: its filter byte, then red, green, blue
    Buffer compressed_;  // the zlib stream
    std::size_t compressedSize_ = 0;
};

// Encodes and writes in one step (a fresh encoder each call).
bool WritePng(std::FILE *out, std::uint32_t width, std::uint32_t height, const std::uint8_t *bgr, std::string &error);

}  // namespace dovu::host
