// The containers dovuplay reads, as a table: each entry names its
// container, recognises a file by its first bytes (not its name) and reads
// it into the media model.  A further container is one folder beside avi/
// and quicktime/ and one entry in inputs.cpp.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "media/file_bytes.h"
#include "media/movie.h"

namespace dovu::host {

struct MovieReadResult {
    std::optional<Movie> movie;
    std::string error;  // set when there is no movie
};

struct InputFormat {
    const char *name;  // "AVI", as messages name the container
    const char *fileNoun;  // "an AVI file", for the message about a file that is none of them
    // True when the file's first bytes are this container's (the file is not empty).
    bool (*probe)(ByteSpan bytes);
    MovieReadResult (*read)(ByteSpan bytes);
};

// The table, in the order files are tried against it.
std::span<const InputFormat *const> InputFormats();

// The entry whose probe takes the file, or none.
const InputFormat *DetectInput(ByteSpan bytes);

// Reads a file with the container its first bytes name.
MovieReadResult ReadMovie(ByteSpan bytes);

}  // namespace dovu::host
