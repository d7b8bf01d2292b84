// SPDX-License-Identifier: BSD-2-Clause
// Writes one audio track as a WAV file, in one of two ways.
//
// Decoded (WritePcmWav): the decoder's PCM with the format chunk of
// wave_format.h; float data also get the fact chunk that gives their length
// in sample frames.  To a file, the header is written first and its sizes
// filled in at the end; to a pipe, the sound is decoded once to learn its
// size and then again to write it.
//
// Copied (WriteWavCopy, --audio-copy): the track's packets in order as the
// data, unchanged, so PCM and compressed formats alike come out as the
// source holds them, with the track's own format (an AVI stream's strf), or
// one made from its fields for a QuickTime track whose coding has a WAVE
// format tag; formats other than PCM also get the fact chunk.  Every size
// is known before the first byte.
#pragma once

#include <cstdio>
#include <string>

#include "media/file_bytes.h"
#include "media/movie.h"
#include "media/sound/audio_decoder.h"

namespace dovu::host {

// Writes the decoder's PCM from its start.  `seekable`: `out` can go back
// to fill in the header.  False on failure: with `problem` set when the
// sound does not fit a WAV file, else a write error with errno set.
bool WritePcmWav(std::FILE *out, bool seekable, AudioDecoder &decoder, std::string &problem);

// An empty string when the track can be copied into a WAV file, else why not.
std::string CheckWavCopy(const AudioTrack &track);

// Copies the track's packets from `file`; false on a write error, with errno set.
bool WriteWavCopy(std::FILE *out, ByteSpan file, const AudioTrack &track);

}  // namespace dovu::host
