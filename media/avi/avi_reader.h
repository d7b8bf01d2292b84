// SPDX-License-Identifier: BSD-2-Clause
// Reads the first video stream of an AVI file: its format (BITMAPINFOHEADER
// and palette), and the frame and palette-change chunks in play order; and
// of every stream its header facts, and of the audio streams their format
// (WAVEFORMATEX, kept as the bytes of strf) and data chunks in file order.
//
// With an index that describes the movi lists whole (idx1, or OpenDML's
// indx and ix00 of every stream read), the chunks are taken from it;
// without one, movi is walked from chunk header to chunk header.
//
// The reader takes the file as one span of bytes and never reads outside
// it, whatever the sizes in the file say.  A file that breaks off or holds
// garbage gives what lies whole before the damage, and `damage` names the
// first fault found; a file that is no AVI, or has neither a video stream
// nor an audio stream, gives an error instead.  A file of sound alone has
// no video stream to play.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "dovu/codec.h"
#include "media/file_bytes.h"
#include "media/stream_header.h"

namespace dovu::host {

struct AviVideoFormat {
    std::uint32_t streamNumber = 0;  // position among the file's streams, from 0
    std::uint32_t handler = 0;       // strh fccHandler
    std::uint32_t compression = 0;   // biCompression: 0, 1 or a four-character code
    std::int32_t width = 0;          // biWidth
    std::int32_t height = 0;         // biHeight; negative for a top-down picture
    std::uint16_t bitCount = 0;      // biBitCount
    std::uint32_t sizeImage = 0;     // biSizeImage, as the file says (often 0)
    std::uint32_t rate = 0;          // strh dwRate / dwScale frames a second
    std::uint32_t scale = 0;
    std::uint32_t microsecondsPerFrame = 0;  // avih, used when strh gives no rate
    std::uint32_t declaredFrames = 0;        // strh dwLength
    // Entries from strf in our order (blue, green, red, 0); the rest zero.
    std::array<PaletteEntry, 256> palette{};
    std::uint32_t paletteEntries = 0;  // how many strf supplied
    bool videoProperties = false;      // the stream list holds a vprp chunk (OpenDML's video properties)
    // Red, green and blue masks of BI_BITFIELDS (3) pixels: the three words
    // after the 40-byte header, or in its larger forms' own fields there;
    // zero when strf stops before them.
    std::array<std::uint32_t, 3> colourMasks{};

    bool topDown() const { return height < 0; }
    bool uncompressed() const;
    double framesPerSecond() const;
};

enum class AviChunkKind { Frame, PaletteChange };

struct AviChunk {
    AviChunkKind kind;
    std::uint64_t offset;  // of the payload, in the file
    std::uint32_t size;    // payload bytes, all inside the file

    bool operator==(const AviChunk &) const = default;
};

// One stream as its strl describes it: its header's fields, then these.
struct AviStreamInfo : StreamHeader {
    std::uint32_t number = 0;  // position among the file's streams, from 0
    std::uint32_t type = 0;    // strh fccType ('vids', 'auds', 'txts', 'mids', ...); 0 without strh
    // strf as it stands in the file (only its bytes inside its list).
    std::uint64_t formatOffset = 0;
    std::uint32_t formatSize = 0;
    // Video streams: from the BITMAPINFOHEADER.
    std::uint32_t compression = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint16_t bitCount = 0;
    // Audio streams: from the WAVEFORMATEX, when strf holds its 14 bytes.
    bool hasAudioFormat = false;
    std::uint16_t formatTag = 0;
    std::uint16_t channels = 0;
    std::uint32_t samplesPerSecond = 0;
    std::uint32_t bytesPerSecond = 0;
    std::uint16_t blockAlign = 0;
    std::uint16_t bitsPerSample = 0;  // 0 when strf stops before it
    // The stream's whole data chunks found in movi.
    std::uint64_t chunkBytes = 0;
    std::uint32_t chunkCount = 0;

    bool isVideo() const;
    bool isAudio() const;
};

// A data chunk of an audio stream.
struct AviAudioChunk {
    std::uint32_t stream;  // AviStreamInfo::number
    std::uint64_t offset;  // of the payload, in the file
    std::uint32_t size;    // payload bytes, all inside the file
    std::size_t before;    // how many of AviFile::chunks come before it in the file

    bool operator==(const AviAudioChunk &) const = default;
};

// Chunks in movi that belong to no stream that is read (JUNK, indexes,
// other streams), counted by id.
struct AviPassedOver {
    std::uint32_t id;
    std::uint32_t count;
    std::uint64_t bytes;

    bool operator==(const AviPassedOver &) const = default;
};

struct AviFile {
    bool hasVideo = true;  // false for a file of sound alone: `video` and `chunks` are empty
    AviVideoFormat video;
    std::vector<AviChunk> chunks;            // frames and palette changes in play order
    std::uint32_t frameCount = 0;            // chunks of kind Frame, zero-length ones included
    std::vector<AviStreamInfo> streams;      // every stream, in the file's order
    std::vector<AviAudioChunk> audioChunks;  // of every audio stream, in file order
    std::vector<AviPassedOver> passedOver;
    // The frames an index flags as key frames, numbered from 1: idx1's, else
    // those of the video stream's OpenDML indexes; none when neither lists
    // every frame.
    std::optional<std::vector<std::uint32_t>> keyFrames;
    std::string damage;            // empty for a whole file
    bool chunksFromIndex = false;  // `chunks` and `audioChunks` came from an index, movi was not walked
};

struct AviReadResult {
    std::optional<AviFile> file;
    std::string error;  // set when there is no file
};

// Where the chunks of movi are found.  An index is taken when it
// describes movi whole (see avi_reader.cpp); else movi is walked.
enum class AviChunkSearch {
    // In the index, each entry checked against the chunk header it points
    // to: the file the walk gives, its headers read (a run that plays the
    // file reads their pages next).
    IndexChecked,
    // In the index, the entries not checked against their headers: of movi
    // only what lies between the chunks listed is read, not a page of the
    // frames (--info).  A file whose headers disagree with its index gives
    // the index's chunks.
    IndexTrusted,
    // By walking movi; the indexes then only give the key frames, and idx1
    // frames behind damage.
    WalkMovi,
};

AviReadResult ReadAvi(ByteSpan bytes, AviChunkSearch search = AviChunkSearch::IndexChecked);

}  // namespace dovu::host
