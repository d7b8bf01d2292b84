/*
 * Settles whether a run may replace files, and writes each file so that its name never shows a
 * half-written one. ConfirmOverwrite goes first and sets `replace`; WriteWholeFile takes that
 * answer, lets a callback fill a temporary file and then gives it the final name in one step.
 */
#include "host/output_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>

namespace dovu::host {

std::string ConfirmOverwrite(const std::vector<std::string> &paths, OverwritePolicy policy, bool &replace) {
    replace = policy == OverwritePolicy::Always;
    std::vector<std::string> existing;
    for (const std::string &path : paths) {
        std::error_code error;
        // The link itself is examined, not its target, so a dangling link counts as existing.
        if (std::filesystem::symlink_status(path, error).type() != std::filesystem::file_type::not_found &&
            !error) {
            existing.push_back(path);
        }
    }
    // An empty string means go ahead. With nothing in the way `replace` stays false under Ask.
    if (existing.empty() || policy == OverwritePolicy::Always) return "";
    std::string what = existing.front() + " exists";
    if (existing.size() > 1) what += " (and " + std::to_string(existing.size() - 1) + " more of the output files)";
    // A question needs a terminal both to show it and to answer it; otherwise the run is refused
    // with a hint.
    if (policy == OverwritePolicy::Ask && isatty(STDIN_FILENO) && isatty(STDERR_FILENO)) {
        std::cerr << "dovuplay: " << what << "; overwrite? [y/N] " << std::flush;
        std::string answer;
        std::getline(std::cin, answer);
        // Enter alone or end of input means no.
        if (!answer.empty() && (answer[0] == 'y' || answer[0] == 'Y')) {
            replace = true;
            return "";
        }
        return what + "; not overwritten";
    }
    return what + "; give -y to overwrite";
}

bool WriteWholeFile(const std::string &path, bool replace,
                    const std::function<bool(std::FILE *, std::string &)> &write, std::string &error) {
    const std::filesystem::path target(path);
    std::filesystem::path folder = target.parent_path();
    if (folder.empty()) folder = ".";
    // In the target's own folder, because rename and link work only within one file system.
    std::string hidden = ".";
    hidden += target.filename().string();
    hidden += ".XXXXXX";
    std::string temporary = (folder / hidden).string();
    const int fd = mkstemp(temporary.data());
    if (fd < 0) {
        error = "cannot write in " + folder.string() + ": " + std::strerror(errno);
        return false;
    }
    std::FILE *out = fdopen(fd, "wb");
    if (out == nullptr) {
        error = std::string("cannot write: ") + std::strerror(errno);
        close(fd);
        unlink(temporary.c_str());
        return false;
    }
    // mkstemp makes the file private; give it the mode a new file gets.
    const mode_t mask = umask(0);
    // The mask can only be read by setting one, so it is put back at once. A mask of 022 gives
    // mode 0644.
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    std::string writeError;
    bool ok = write(out, writeError);
    // fclose writes out what is still buffered, so a full disk may show only here.
    if (std::fclose(out) != 0 && ok) {
        ok = false;
        writeError = std::strerror(errno);
    }
    if (!ok) {
        unlink(temporary.c_str());
        error = "cannot write " + path + ": " + writeError;
        return false;
    }
    // link() never replaces a file, so a file that appeared meanwhile is kept.
    const int moved = replace ? rename(temporary.c_str(), path.c_str()) : link(temporary.c_str(), path.c_str());
    // Saved before unlink, which may change errno.
    const int moveErrno = errno;
    // link leaves the temporary name beside the new one, so it goes on success too.
    if (!replace || moved != 0) unlink(temporary.c_str());
    if (moved != 0) {
        error = moveErrno == EEXIST ? path + " exists; give -y to overwrite"
                                    : "cannot write " + path + ": " + std::strerror(moveErrno);
        return false;
    }
    return true;
}

}  // namespace dovu::host
