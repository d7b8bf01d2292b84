// SPDX-License-Identifier: BSD-2-Clause
#include "output/output_stream.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include "output/hidden_name.h"
#include "output/output_files.h"

namespace dovu::host {

// Writes to standard output or to a temporary file, and tells the two apart by whether temporary_
// exists. Open comes first, the caller then writes through file(), and Finish closes the temporary
// file before moving it to its path. Discard, also run on destruction, closes and removes a file
// that is still temporary and leaves standard output alone.
OutputStream::~OutputStream() { Discard(); }

bool OutputStream::Open(const std::string &path, bool replace, std::FILE *standardOutput, std::string &error) {
    path_ = path;
    replace_ = replace;
    if (path == "-") {
        file_ = standardOutput;
        return true;
    }
    // Named, since the FILE takes the descriptor and closes it, and
    // registered, so that an interruption removes it.
    TemporaryFile temporary;
    if (!temporary.Create(path, TemporaryNaming::Named)) {
        error = "cannot write in " + FolderOf(path) + ": " + std::strerror(errno);
        return false;
    }
    file_ = fdopen(temporary.descriptor(), "wb");
    if (file_ == nullptr) {
        error = std::string("cannot write: ") + std::strerror(errno);
        return false;
    }
    // The FILE now owns the descriptor; kept in both places, it would be closed twice.
    temporary.ReleaseDescriptor();
    temporary_ = std::move(temporary);
    return true;
}

void OutputStream::Discard() {
    if (!temporary_.exists()) return;
    if (file_ != nullptr) std::fclose(file_);
    file_ = nullptr;
    temporary_.Discard();
}

bool OutputStream::Finish(std::string &error) {
    if (!temporary_.exists()) {
        // Standard output is flushed but stays open, as it was handed in by the caller.
        if (file_ != nullptr && std::fflush(file_) != 0) {
            error = std::strerror(errno);
            return false;
        }
        return true;
    }
    std::FILE *file = file_;
    // Cleared before closing, since fclose ends the FILE even when it fails and Discard would
    // otherwise close it again.
    file_ = nullptr;
    if (std::fclose(file) != 0) {
        error = "cannot write " + path_ + ": " + std::strerror(errno);
        Discard();
        return false;
    }
    return MoveIntoPlace(temporary_, path_, replace_, error, OutputKind::Other);
}

}  // namespace dovu::host
