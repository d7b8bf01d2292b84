// SPDX-License-Identifier: BSD-2-Clause
// The containers dovuplay reads, as a table: each entry names its
// container, recognises a file by its first bytes (not its name) and reads
// it into the media model.  A further container is one folder beside avi/,
// quicktime/ and film/ and one entry in inputs.cpp.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "media/file_bytes.h"
#include "media/movie.h"

namespace dovu::host {

// The files beside the input, for a container whose parts may lie in more
// than one file (a Mac movie's header in a resource fork kept beside its
// data fork).  Readers that need nothing but the file's bytes ignore it;
// a reader may be given none (a pipe, a fuzzer).
class CompanionFiles {
public:
    virtual ~CompanionFiles() = default;
    // The input's own name, without its folder ("clip.mov").
    virtual std::string name() const = 0;
    // The names of the folders that hold the input, innermost first ("films",
    // then the folder that holds it, ...), as far as they are known.
    virtual std::vector<std::string> folderNames() const = 0;
    // The bytes of the file at `relative`, a path from the input's folder
    // ("._clip.mov", ".AppleDouble/clip.mov", "../__MACOSX/films/._clip.mov"),
    // valid for as long as this object lives; none when there is no such file.
    virtual std::optional<ByteSpan> Open(const std::string &relative) = 0;
};

struct MovieReadResult {
    std::optional<Movie> movie;
    std::string error;  // set when there is no movie
};

// What a run does with the file after reading it: reads its samples
// (plays it, writes its frames or sound), or nothing more (--info).  Only
// to describe it, a reader may take the sample table from an index without
// reading the sample headers the index points to.
enum class MovieUse { Play, Describe };

struct InputFormat {
    const char *name;      // "AVI", as messages name the container
    const char *fileNoun;  // "an AVI file", for the message about a file that is none of them
    // True when the file's first bytes are this container's (the file is not empty).
    bool (*probe)(ByteSpan bytes);
    MovieReadResult (*read)(ByteSpan bytes, CompanionFiles *companions, MovieUse use);
};

// The table, in the order files are tried against it.
std::span<const InputFormat *const> InputFormats();

// The entry whose probe takes the file, or none.
const InputFormat *DetectInput(ByteSpan bytes);

// Reads a file with the container its first bytes name; `companions`, when
// given, finds the files beside it.
MovieReadResult ReadMovie(ByteSpan bytes, CompanionFiles *companions = nullptr, MovieUse use = MovieUse::Play);

}  // namespace dovu::host
