// SPDX-License-Identifier: BSD-2-Clause
#include "output/output_stream.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "output/output_files.h"
#include "output/temporary_files.h"

namespace dovu::host {

OutputStream::~OutputStream() { Discard(); }

bool OutputStream::Open(const std::string &path, bool replace, std::FILE *standardOutput, std::string &error) {
    path_ = path;
    replace_ = replace;
    if (path == "-") {
        file_ = standardOutput;
        return true;
    }
    // Registered, so that an interruption removes it.
    std::string temporary;
    const int fd = CreateTemporaryFile(path, temporary);
    if (fd < 0) {
        std::string folder = std::filesystem::path(path).parent_path().string();
        error = "cannot write in " + (folder.empty() ? std::string(".") : folder) + ": " + std::strerror(errno);
        return false;
    }
    file_ = fdopen(fd, "wb");
    if (file_ == nullptr) {
        error = std::string("cannot write: ") + std::strerror(errno);
        close(fd);
        DiscardTemporaryFile(temporary);
        return false;
    }
    temporary_ = temporary;
    return true;
}

void OutputStream::Discard() {
    if (temporary_.empty()) return;
    if (file_ != nullptr) std::fclose(file_);
    file_ = nullptr;
    DiscardTemporaryFile(temporary_);
    temporary_.clear();
}

bool OutputStream::Finish(std::string &error) {
    if (temporary_.empty()) {
        if (file_ != nullptr && std::fflush(file_) != 0) {
            error = std::strerror(errno);
            return false;
        }
        return true;
    }
    std::FILE *file = file_;
    file_ = nullptr;
    if (std::fclose(file) != 0) {
        error = "cannot write " + path_ + ": " + std::strerror(errno);
        Discard();
        return false;
    }
    const std::string temporary = temporary_;
    temporary_.clear();
    return MoveIntoPlace(temporary, path_, replace_, error, OutputKind::Other);
}

}  // namespace dovu::host
