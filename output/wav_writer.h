// Writes one audio track as a WAV file, unchanged: the format chunk is the
// track's own format (an AVI stream's strf), the data chunk its packets in
// order, so PCM and compressed formats alike come out as the source holds
// them; formats other than PCM also get the fact chunk that gives their
// length in sample frames.  Every size is known before the first byte, so the file can go to
// a pipe.
#pragma once

#include <cstdio>
#include <string>

#include "media/movie.h"
#include "media/file_bytes.h"

namespace dovu::host {

// An empty string when the track can be written as WAV, else why not.
std::string CheckWavTrack(const AudioTrack &track);

// Writes the track's packets from `file`; false on a write error, with errno set.
bool WriteWav(std::FILE *out, ByteSpan file, const AudioTrack &track);

}  // namespace dovu::host
