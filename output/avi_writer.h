// SPDX-License-Identifier: BSD-2-Clause
// Writes an AVI file of uncompressed 24-bit frames (or dropped frames, empty
// chunks that show the frame before again) and audio streams copied
// unchanged, front to back, so that it can go to a pipe: the whole layout
// (every chunk's place, every size in the headers, the indexes) is planned
// before the first byte, from the sizes of all the chunks to come.
//
// Up to the RIFF limit (1 GiB) the file is a plain AVI: one RIFF 'AVI '
// with hdrl, movi and an idx1 index.  Past it the OpenDML layout follows:
// the data goes on in RIFF 'AVIX' lists of at most about the limit each,
// every movi ends with one standard index ('ix00', 'ix01', ...) per stream,
// each stream header carries a super index ('indx') of those, and
// LIST 'odml' holds the total frame count ('dmlh'); idx1 then covers the
// first RIFF alone, as readers of plain AVI expect.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "media/stream_header.h"

namespace dovu::host {

// An audio stream as it goes out: its header fields and its format (strf)
// as the source has them.
struct AviAudioTrack : StreamHeader {
    std::vector<std::uint8_t> format;
};

struct AviLayout {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t rate = 0;  // frames per second as rate / scale
    std::uint32_t scale = 0;
    std::vector<AviAudioTrack> audio;  // output streams 1, 2, ...
    // Every data chunk in the order it is written: its output stream (0 for
    // the video, 1 + n for audio track n) and, for audio, its size.
    struct Item {
        std::uint32_t stream;
        std::uint32_t size;    // ignored for video: every frame is a whole picture or dropped
        bool dropped = false;  // video: a chunk of no bytes, which shows the frame before again
    };
    std::vector<Item> items;
};

class AviWriter {
public:
    static constexpr std::uint64_t kRiffLimit = std::uint64_t{1} << 30;

    // `riffLimit` is the size past which the file switches to the OpenDML
    // layout and at which its RIFFs end; only tests give another.
    AviWriter(std::FILE *out, AviLayout layout, std::uint64_t riffLimit = kRiffLimit);
    AviWriter(const AviWriter &) = delete;
    AviWriter &operator=(const AviWriter &) = delete;

    // An empty string when the layout can be written, else why not.
    std::string Check() const;

    // Each gives false on a write error, with errno as the system set it
    // (EINVAL when the chunks do not come as the layout listed them).
    bool Start();
    // The next item must be a frame: a picture of width * 3 bytes a row, top row first.
    bool WriteFrame(const std::uint8_t *picture);
    // The next item must be a dropped frame.
    bool WriteDroppedFrame();
    // The next item must be a chunk of this audio track and size.
    bool WriteAudio(std::uint32_t track, const std::uint8_t *data, std::uint32_t size);
    bool Finish();

    bool openDml() const { return openDml_; }
    std::size_t riffCount() const { return riffs_.size(); }
    std::uint64_t fileSize() const { return fileSize_; }

private:
    struct StreamRun {
        std::uint32_t chunks = 0;
        std::uint64_t bytes = 0;
    };
    struct Riff {
        std::size_t firstItem = 0;
        std::size_t endItem = 0;
        std::uint64_t start = 0;      // of the RIFF header, in the file
        std::uint64_t moviWord = 0;   // of the 'movi' word: idx1 and ix## offsets count from it
        std::uint64_t dataEnd = 0;    // where the data chunks end and the indexes begin
        std::vector<StreamRun> runs;  // per output stream
        std::uint64_t size = 0;       // of the whole RIFF, header included
    };

    std::uint32_t StreamCount() const { return 1 + static_cast<std::uint32_t>(layout_.audio.size()); }
    std::uint32_t ItemSize(const AviLayout::Item &item) const;
    std::uint64_t HeaderListSize(std::size_t superIndexEntries) const;
    void Plan();
    bool PlanWith(bool openDml, std::size_t superIndexEntries);
    std::uint32_t Duration(std::uint32_t stream, const StreamRun &run) const;

    std::uint64_t MoviEnd(const Riff &riff) const;
    bool Placed(std::uint64_t planned);
    bool Put(const void *data, std::size_t size);
    bool Put32(std::uint32_t value);
    bool Put16(std::uint16_t value);
    bool PutId(const char *id);
    bool PutStreamId(std::uint32_t stream, const char *kind);
    struct StreamSizes {
        std::vector<StreamRun> totals;       // per output stream
        std::vector<std::uint32_t> largest;  // the largest chunk, per output stream
    };
    StreamSizes MeasureStreams() const;
    bool WriteHeaders();
    bool WriteMainHeader(const StreamSizes &sizes);
    bool WriteVideoStreamList(std::uint64_t superIndex);
    bool WriteAudioStreamList(std::uint32_t s, const StreamSizes &sizes, std::uint64_t superIndex);
    bool WriteSuperIndex(std::uint32_t stream);
    bool WriteRiffStart(std::size_t riff);
    bool WriteRiffEnd(std::size_t riff);
    bool WriteChunk(std::uint32_t stream, const std::uint8_t *data, std::uint32_t size);

    struct ChunkRecord {
        std::uint32_t stream;
        std::uint64_t start;  // of its header, in the file
        std::uint32_t size;
    };

    std::FILE *out_;
    AviLayout layout_;
    std::uint64_t riffLimit_;
    std::uint32_t frameBytes_;
    std::uint32_t videoFrames_ = 0;
    bool openDml_ = false;
    std::size_t superIndexEntries_ = 0;
    std::vector<Riff> riffs_;
    std::uint64_t fileSize_ = 0;
    std::size_t nextItem_ = 0;
    std::size_t currentRiff_ = 0;
    std::uint64_t position_ = 0;           // bytes written so far
    std::vector<ChunkRecord> riffChunks_;  // the chunks of the RIFF being written
    std::vector<std::uint8_t> rows_;       // one frame in the file's row order
};

}  // namespace dovu::host
