// Writes a picture in the modules' layout (blue, green, red, rows of exactly
// width * 3 bytes, top row first) as an 8-bit RGB PNG.
//
// The image data is one zlib stream from libdeflate, which at the levels used
// here compresses these pictures about twice as fast as zlib's default level
// and no larger.  Rows are filtered with None, except a row equal to the row
// above, which takes Up (all zeros): the repeat then costs almost nothing
// even where it lies further back than the compressor looks.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

struct libdeflate_compressor;

namespace dovu::host {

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
    libdeflate_compressor *compressor_ = nullptr;               // made when first needed
    libdeflate_compressor *smallPictureCompressor_ = nullptr;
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
bool WritePng(std::FILE *out, std::uint32_t width, std::uint32_t height, const std::uint8_t *bgr,
              std::string &error);

}  // namespace dovu::host
