// SPDX-License-Identifier: BSD-2-Clause
// One output written as a stream: standard output ("-"), or a file that is
// written under a hidden name beside its place and moved in only when
// whole, so that a failed or abandoned run leaves nothing behind.
#pragma once

#include <cstdio>
#include <string>

#include "output/temporary_files.h"

namespace dovu::host {

class OutputStream {
public:
    OutputStream() = default;
    ~OutputStream();  // an output not finished is removed
    OutputStream(const OutputStream &) = delete;
    OutputStream &operator=(const OutputStream &) = delete;

    // `path` "-" writes to `standardOutput`.  Without `replace`, a file that
    // exists at `path` when the output is finished is kept.
    bool Open(const std::string &path, bool replace, std::FILE *standardOutput, std::string &error);
    std::FILE *file() const { return file_; }
    bool toStandardOutput() const { return !temporary_.exists(); }

    // Flushes, and moves a file into place.  On failure the output is removed.
    bool Finish(std::string &error);

private:
    void Discard();

    std::string path_;
    TemporaryFile temporary_;
    bool replace_ = false;
    std::FILE *file_ = nullptr;
};

}  // namespace dovu::host
