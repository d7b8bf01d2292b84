// SPDX-License-Identifier: BSD-2-Clause
// A file that libavformat writes (Matroska, MP4) under the rules every
// output file follows: written under a hidden name beside its place
// (output/temporary_files.h, so that an interruption removes it), moved in
// only when whole, removed on failure, and an existing file replaced only
// when the run may replace it.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <mutex>
#include <string>

#include "output/temporary_files.h"

namespace dovu::host {

// libavcodec's and libavformat's reason for `code` ("No space left on device").
std::string LibavErrorText(int code);

// libav's own log lines are silenced: every failure is this program's one line.
void SilenceLibavLog();

class LibavMuxer {
public:
    LibavMuxer() = default;
    ~LibavMuxer();  // a file not finished is removed
    LibavMuxer(const LibavMuxer &) = delete;
    LibavMuxer &operator=(const LibavMuxer &) = delete;

    // A muxer of `format` ("matroska", "mp4") writing a temporary file beside `path`.
    bool Open(const std::string &path, const char *format, std::string &error);
    AVFormatContext *context() const { return context_; }
    const std::string &path() const { return path_; }

    // A stream for what `encoder` codes, with its parameters and time base.
    AVStream *AddStream(const AVCodecContext *encoder, std::string &error);
    // The header, with the muxer's `options` ("movflags"); after the streams.
    bool Start(AVDictionary **options, std::string &error);
    // One packet of stream `stream`, its times in `timeBase`; the muxer
    // interleaves the streams.  Any thread may write, one at a time.
    bool Write(AVPacket *packet, int stream, AVRational timeBase, std::string &error);
    // The trailer; the file closed and moved into place.
    bool Finish(bool replace, std::string &error);

private:
    bool Failed(int code, std::string &error) const;
    void Discard();

    std::string path_;
    TemporaryFile temporary_;
    AVFormatContext *context_ = nullptr;
    std::mutex writing_;
};

}  // namespace dovu::host
