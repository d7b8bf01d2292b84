// Writes one audio stream of an AVI file as a WAV file, unchanged: the
// format chunk is the stream's own strf, the data chunk its data chunks in
// order, so PCM and compressed formats alike come out as the source holds
// them; formats other than PCM also get the fact chunk that gives their
// length in sample frames.  Every size is known before the first byte, so the file can go to
// a pipe.
#pragma once

#include <cstdio>
#include <string>

#include "media/avi/avi_reader.h"
#include "media/file_bytes.h"

namespace dovu::host {

// An empty string when the stream can be written as WAV, else why not.
std::string CheckWavStream(const AviStreamInfo &stream);

// Writes the stream's chunks from `file`; false on a write error, with errno set.
bool WriteWav(std::FILE *out, ByteSpan file, const AviFile &avi, const AviStreamInfo &stream);

}  // namespace dovu::host
