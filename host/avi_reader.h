// Reads the first video stream of an AVI file: its format (BITMAPINFOHEADER
// and palette), and the frame and palette-change chunks in play order.
//
// The reader takes the file as one span of bytes and never reads outside
// it, whatever the sizes in the file say.  A file that breaks off or holds
// garbage gives what lies whole before the damage, and `damage` names the
// first fault found; a file that is no AVI, or has no video stream, gives
// an error instead.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "dovu/codec.h"
#include "host/file_bytes.h"

namespace dovu::host {

struct AviVideoFormat {
    std::uint32_t streamNumber = 0;   // position among the file's streams, from 0
    std::uint32_t handler = 0;        // strh fccHandler
    std::uint32_t compression = 0;    // biCompression: 0, 1 or a four-character code
    std::int32_t width = 0;           // biWidth
    std::int32_t height = 0;          // biHeight; negative for a top-down picture
    std::uint16_t bitCount = 0;       // biBitCount
    std::uint32_t sizeImage = 0;      // biSizeImage, as the file says (often 0)
    std::uint32_t rate = 0;           // strh dwRate / dwScale frames a second
    std::uint32_t scale = 0;
    std::uint32_t microsecondsPerFrame = 0;  // avih, used when strh gives no rate
    std::uint32_t declaredFrames = 0;        // strh dwLength
    // Entries from strf in our order (blue, green, red, 0); the rest zero.
    std::array<PaletteEntry, 256> palette{};
    std::uint32_t paletteEntries = 0;  // how many strf supplied

    bool topDown() const { return height < 0; }
    bool uncompressed() const;
    double framesPerSecond() const;
};

enum class AviChunkKind { Frame, PaletteChange };

struct AviChunk {
    AviChunkKind kind;
    std::uint64_t offset;  // of the payload, in the file
    std::uint32_t size;    // payload bytes, all inside the file
};

struct AviFile {
    AviVideoFormat video;
    std::vector<AviChunk> chunks;  // frames and palette changes in play order
    std::uint32_t frameCount = 0;  // chunks of kind Frame, zero-length ones included
    std::string damage;            // empty for a whole file
};

struct AviReadResult {
    std::optional<AviFile> file;
    std::string error;  // set when there is no file
};

AviReadResult ReadAvi(ByteSpan bytes);

}  // namespace dovu::host
