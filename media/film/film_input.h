// SPDX-License-Identifier: BSD-2-Clause
// The Sega FILM container's entry of the inputs table, and what it makes of
// the FILM reader's file: the model's video track (Cinepak frames handed
// over as plain frames), its sound track and the two streams.
#pragma once

#include "media/film/film_reader.h"
#include "media/inputs.h"

namespace dovu::host {

extern const InputFormat kFilmInput;

// `bytes` is the file the reader read, for the frames' own headers.
Movie MovieFromFilm(const FilmFile &file, ByteSpan bytes);

}  // namespace dovu::host
