// SPDX-License-Identifier: BSD-2-Clause
#include "apps/standard_output.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace dovu::apps {

namespace {

int textFailure = 0;  // errno of the first write of TextToStandardOutput that failed

// The write function of the stream: its bytes go to standard output's
// descriptor after what stdout holds, so that the order stays.  Gives the
// count written; fewer than `size` marks the stream as failed.
ssize_t WriteThrough(void *, const char *bytes, std::size_t size) {
    if (std::fflush(stdout) != 0) {
        if (textFailure == 0) textFailure = errno;
        return 0;
    }
    std::size_t written = 0;
    while (written < size) {
        const ssize_t n = write(STDOUT_FILENO, bytes + written, size - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (textFailure == 0) textFailure = n < 0 ? errno : EIO;
            break;
        }
        written += static_cast<std::size_t>(n);
    }
    return static_cast<ssize_t>(written);
}

std::FILE *textStream = nullptr;

}  // namespace

std::FILE *TextToStandardOutput() {
    if (textStream == nullptr) {
        textStream = fopencookie(nullptr, "w", cookie_io_functions_t{nullptr, WriteThrough, nullptr, nullptr});
    }
    return textStream != nullptr ? textStream : stdout;
}

bool StandardOutputWritten(const std::string &program) {
    if (textStream != nullptr) std::fflush(textStream);
    int reason = 0;
    if (std::fflush(stdout) != 0) {
        reason = errno;
    } else if (std::ferror(stdout) || textFailure != 0) {
        // What failed was dropped at an earlier flush; only the text
        // stream knows why.
        reason = textFailure != 0 ? textFailure : -1;
    } else {
        return true;
    }
    if (reason == EPIPE) return true;
    std::fprintf(stderr, "%s: cannot write standard output%s%s\n", program.c_str(), reason > 0 ? ": " : "",
                 reason > 0 ? std::strerror(reason) : "");
    return false;
}

}  // namespace dovu::apps
