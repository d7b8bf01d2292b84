// SPDX-License-Identifier: BSD-2-Clause
#include "output/output_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>

#include "output/hidden_name.h"

namespace dovu::host {

// Settles whether existing files may be replaced, then writes each file apart from its path and
// moves it there once it is complete. A writer's bytes go through a FILE whose cookie is a
// FileSink, which passes them to the temporary file's descriptor and keeps the first error.
// WriteTemporaryFile has to succeed before MoveIntoPlace is called, and WriteWholeFile does the
// two in that order. Failures come back as false with a message in `error`.
std::string ConfirmOverwrite(const std::vector<std::string> &paths, OverwritePolicy policy, bool &replace) {
    replace = policy == OverwritePolicy::Always;
    std::vector<std::string> existing;
    for (const std::string &path : paths) {
        std::error_code error;
        // symlink_status does not follow links, so a link whose target is gone still counts as
        // existing. A path whose status gives an error is not counted.
        if (std::filesystem::symlink_status(path, error).type() != std::filesystem::file_type::not_found && !error) {
            existing.push_back(path);
        }
    }
    if (existing.empty() || policy == OverwritePolicy::Always) return "";
    std::string what = existing.front() + " exists";
    // With three existing files this reads "a.png exists (and 2 more of the output files)".
    if (existing.size() > 1) what += " (and " + std::to_string(existing.size() - 1) + " more of the output files)";
    // The question goes to standard error and the answer comes from standard input, so both must
    // be terminals; otherwise Ask refuses just as Never does.
    if (policy == OverwritePolicy::Ask && isatty(STDIN_FILENO) && isatty(STDERR_FILENO)) {
        std::cerr << "dovuplay: " << what << "; overwrite? [y/N] " << std::flush;
        std::string answer;
        std::getline(std::cin, answer);
        // An empty line or the end of input leaves the answer empty and counts as no. Only the
        // first letter is looked at, so "yes" is accepted.
        if (!answer.empty() && (answer[0] == 'y' || answer[0] == 'Y')) {
            replace = true;
            return "";
        }
        return what + "; not overwritten";
    }
    return what + "; give -y to overwrite";
}

namespace {

// The open temporary file behind the FILE the writer gets.  Its writes go
// straight to the descriptor and it keeps the system's reason for the first
// that failed: stdio only remembers that one did.  The descriptor stays
// open when the FILE closes: an unnamed file is named through it.
struct FileSink {
    int fd;
    int firstError = 0;
};

ssize_t WriteToSink(void *cookie, const char *bytes, std::size_t size) {
    auto *sink = static_cast<FileSink *>(cookie);
    std::size_t done = 0;
    // write may take fewer bytes than it was offered, so the loop goes on from `done` until all
    // are taken.
    while (done < size) {
        const ssize_t wrote = write(sink->fd, bytes + done, size - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) {
            // A write that returns 0 sets no errno, so EIO is recorded for it.
            if (sink->firstError == 0) sink->firstError = wrote < 0 ? errno : EIO;
            break;
        }
        done += static_cast<std::size_t>(wrote);
    }
    // A count below `size` is what tells stdio that the write failed.
    return static_cast<ssize_t>(done);
}

}  // namespace

bool WriteTemporaryFile(const std::string &path, const std::function<bool(std::FILE *, std::string &)> &write,
                        TemporaryFile &temporary, std::string &error, TemporaryNaming naming) {
    if (!temporary.Create(path, naming)) {
        error = "cannot write in " + FolderOf(path) + ": " + std::strerror(errno);
        return false;
    }
    FileSink sink{temporary.descriptor()};
    // The cookie is the address of a local variable, so the FILE has to be closed before this
    // function returns.
    std::FILE *out = fopencookie(&sink, "wb", cookie_io_functions_t{nullptr, WriteToSink, nullptr, nullptr});
    if (out == nullptr) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        temporary.Discard();
        return false;
    }
    std::string writeError;
    bool ok = write(out, writeError);
    // Closing flushes what stdio still holds, so a full disk may show only here; firstError is
    // therefore read after it.
    if (std::fclose(out) != 0) ok = false;
    // The system's reason ("No space left on device") says more than the
    // writer's ("Write Error").
    if (sink.firstError != 0) writeError = std::strerror(sink.firstError);
    if (!ok) {
        temporary.Discard();
        error = "cannot write " + path + ": " + (writeError.empty() ? "the file could not be written" : writeError);
        return false;
    }
    return true;
}

bool MoveIntoPlace(TemporaryFile &temporary, const std::string &path, bool replace, std::string &error,
                   OutputKind kind) {
    const int moved = temporary.Finish(path, replace, kind == OutputKind::Frame);
    if (moved != 0) {
        error = moved == EEXIST ? path + " exists; give -y to overwrite"
                                : "cannot write " + path + ": " + std::strerror(moved);
        return false;
    }
    return true;
}

bool WriteWholeFile(const std::string &path, bool replace, const std::function<bool(std::FILE *, std::string &)> &write,
                    std::string &error, OutputKind kind) {
    TemporaryFile temporary;
    // The move is tried only after a complete write, and a file that was not moved in goes with
    // `temporary` on return.
    return WriteTemporaryFile(path, write, temporary, error) && MoveIntoPlace(temporary, path, replace, error, kind);
}

}  // namespace dovu::host
