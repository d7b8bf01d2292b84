// SPDX-License-Identifier: BSD-2-Clause
// Drives one open codec instance through a stream, as the platform's I/O
// manager does: CODEC_OPEN with the stream's VideoFormatHeader, one
// CODEC_DECOMPRESS per frame into the same picture buffer, CODEC_CLOSE.
//
// The decoder owns the stream's palette (256 entries, blue, green, red, 0)
// at a fixed address from open to close, as the modules keep only a pointer
// to it; palette changes update it in place.  Uncompressed frames are
// brought into the rows the expander reads (unpadded, bottom row first)
// from the rows the container gives: AVI pads 8-bit rows to a multiple of
// 4 bytes and may store them top row first, QuickTime pads them to an even
// number of bytes and stores them top row first.  Frames of colour (16, 24,
// 32 bits) go to no module: the decoder brings them into the picture itself
// (playback/picture_unpacker.h).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dovu/codec.h"
#include "media/movie.h"
#include "playback/picture_unpacker.h"

namespace dovu::host {

// Picture sizes the player takes; larger ones are refused before any
// buffer is made.
constexpr std::uint32_t kMaxPictureSide = 32768;
constexpr std::uint64_t kMaxPictureBytes = std::uint64_t{1} << 30;

// Pictures of more pixels than this are refused unless the user allows
// them (--max-pixels): no file of these formats comes near, and a few bytes
// of a file can ask for many such pictures.
constexpr std::uint64_t kDefaultMaxPixels = std::uint64_t{4096} * 4096;

// An empty string when the stream's picture size is one the player takes,
// otherwise the reason it is not.
std::string CheckPictureSize(const VideoStreamFormat &format);

// An empty string when the picture has at most `maxPixels` pixels,
// otherwise the reason it is refused.
std::string CheckPixelCount(const VideoStreamFormat &format, std::uint64_t maxPixels);

struct FrameOutcome {
    std::int32_t result = 0;  // the module's answer, 0 when done
    // The sample holds no frame (HoldsFrame): nothing was decoded and the
    // picture is the one before.
    bool dropped = false;
    bool incomplete = false;  // of those, a sample that is not empty: a frame cut short
};

class StreamDecoder {
public:
    // Opens an instance for the stream, with `extraOpenFlags` beside the
    // decompression flag.  On failure gives nullptr and a one-line reason
    // (with the module's result when it refused the open).
    static std::unique_ptr<StreamDecoder> Open(CodecProcedure procedure, const std::string &moduleName,
                                               const VideoStreamFormat &format, std::string &error,
                                               std::uint32_t extraOpenFlags = 0);
    // Opens the decoder for frames of colour (format.direct), which needs no module.
    static std::unique_ptr<StreamDecoder> OpenUnpacked(const VideoStreamFormat &format, std::string &error);
    ~StreamDecoder();
    StreamDecoder(const StreamDecoder &) = delete;
    StreamDecoder &operator=(const StreamDecoder &) = delete;

    // Decodes one frame into the picture.  A sample that holds no frame (a
    // zero-length one, dropped or repeated, or one cut short) keeps the
    // picture and is not decoded.
    FrameOutcome DecodeFrame(const std::uint8_t *data, std::uint32_t size);

    // Applies a palette change chunk: first entry, count (0 is all 256),
    // flags, then entries stored red, green, blue, flags.  Gives false when
    // the chunk holds fewer entries than it names; those present are applied.
    bool ChangePalette(const std::uint8_t *data, std::uint32_t size);

    std::uint32_t width() const { return width_; }
    std::uint32_t height() const { return height_; }
    const std::vector<std::uint8_t> &picture() const { return picture_; }
    const std::array<PaletteEntry, 256> &palette() const { return palette_; }
    // Every pixel is painted from the palette: a module decodes an 8-bit
    // source (uncompressed, RLE8, Video 1 8-bit) only through it.
    bool picturesFromPalette() const { return procedure_ != nullptr && format_.bitCount == 8; }

private:
    StreamDecoder(CodecProcedure procedure, const VideoStreamFormat &format);
    const std::uint8_t *ArrangeUncompressed(const std::uint8_t *data, std::uint32_t size);

    CodecProcedure procedure_;  // none for frames of colour
    std::uint32_t handle_ = 0;
    VideoStreamFormat format_;
    std::uint32_t width_;
    std::uint32_t height_;
    bool uncompressed_;
    UncompressedRows rowLayout_;
    std::optional<PictureUnpacker> unpacker_;
    std::array<PaletteEntry, 256> palette_;
    VideoFormatHeader header_{};
    std::vector<std::uint8_t> picture_;
    std::vector<std::uint8_t> rows_;  // uncompressed frames in the expander's row order
    std::uint32_t auxInfo_ = 0;
};

}  // namespace dovu::host
