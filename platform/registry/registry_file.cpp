// SPDX-License-Identifier: BSD-2-Clause
#include "platform/registry/registry_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "dovu/codecreg.h"
#include "platform/folders.h"
#include "platform/registry/registry_text.h"

namespace dovu::registry {
namespace {

bool Fail(RegistryFailure &failure, std::uint32_t answer, std::string message) {
    failure.answer = answer;
    failure.message = std::move(message);
    return false;
}

bool FailErrno(RegistryFailure &failure, const std::string &path, const char *what) {
    return Fail(failure, CODEC_REGISTRY_IO_ERROR, path + ": " + what + ": " + std::strerror(errno));
}

std::string FolderOf(const std::string &path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// A registry file that is a symbolic link (a dotfile manager's, say) is
// changed where it points, so that the rename does not replace the link.
bool ResolveTarget(const std::string &path, std::string &target, RegistryFailure &failure) {
    struct stat status {};
    if (lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) {
        target = path;
        return true;
    }
    char resolved[PATH_MAX];
    if (realpath(path.c_str(), resolved) == nullptr) return FailErrno(failure, path, "cannot follow link");
    target = resolved;
    return true;
}

// Creates the missing folders above the file (only the user may enter them).
bool MakeFolders(const std::string &folder, RegistryFailure &failure) {
    const FolderFailure made = dovu::MakeFolders(folder, 0700);
    if (made.error == 0) return true;
    errno = made.error;
    return FailErrno(failure, made.path, made.making ? "cannot create folder" : "cannot use folder");
}

bool WriteAll(int descriptor, const std::string &text) {
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = write(descriptor, text.data() + written, text.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        written += static_cast<std::size_t>(n);
    }
    return true;
}

// Reads the whole file; `missing` tells a file that is not there.
bool ReadFile(const std::string &path, std::string &text, bool &missing, RegistryFailure &failure) {
    missing = false;
    const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        if (errno == ENOENT) {
            missing = true;
            return true;
        }
        return FailErrno(failure, path, "cannot open");
    }
    struct stat status {};
    if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(descriptor);
        return Fail(failure, CODEC_REGISTRY_IO_ERROR, path + ": not a regular file");
    }
    // The registry decides which code the player loads: a file that anyone
    // may rewrite, or that sits in a folder where anyone may replace it, is
    // not trusted.
    if ((status.st_mode & S_IWOTH) != 0) {
        close(descriptor);
        return Fail(failure, CODEC_REGISTRY_IO_ERROR, path + ": writable by every user; not used");
    }
    struct stat folder {};
    if (stat(FolderOf(path).c_str(), &folder) == 0 && (folder.st_mode & S_IWOTH) != 0 &&
        (folder.st_mode & S_ISVTX) == 0) {
        close(descriptor);
        return Fail(failure, CODEC_REGISTRY_IO_ERROR, path + ": its folder is writable by every user; not used");
    }
    text.clear();
    char buffer[8192];
    for (;;) {
        const ssize_t n = read(descriptor, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int saved = errno;
            close(descriptor);
            errno = saved;
            return FailErrno(failure, path, "cannot read");
        }
        if (n == 0) break;
        if (text.size() + static_cast<std::size_t>(n) > kMaxRegistryFileBytes) {
            close(descriptor);
            return Fail(failure, CODEC_REGISTRY_DAMAGED, path + ": file is too large");
        }
        text.append(buffer, static_cast<std::size_t>(n));
    }
    close(descriptor);
    return true;
}

// The last text read or written, with its registrations: a request reads
// the whole file every time, and when the bytes are the same as last time
// (the common case when one program makes many requests, as a removal of
// many codes does) they are not parsed again.  Keyed by the bytes
// themselves, so a file changed in any way is parsed afresh.
struct ParsedText {
    std::mutex mutex;
    std::string path;
    std::string text;
    std::vector<Registration> registrations;
};

ParsedText &LastParsed() {
    static ParsedText parsed;
    return parsed;
}

void RememberParsed(const std::string &path, const std::string &text, const std::vector<Registration> &registrations) {
    ParsedText &last = LastParsed();
    std::lock_guard<std::mutex> hold(last.mutex);
    last.path = path;
    last.text = text;
    last.registrations = registrations;
}

bool Parse(const std::string &path, const std::string &text, std::vector<Registration> &registrations,
           RegistryFailure &failure) {
    {
        ParsedText &last = LastParsed();
        std::lock_guard<std::mutex> hold(last.mutex);
        if (last.path == path && last.text == text && !text.empty()) {
            registrations = last.registrations;
            return true;
        }
    }
    ParseError error;
    if (ParseRegistryText(text, registrations, error)) {
        RememberParsed(path, text, registrations);
        return true;
    }
    std::string where = path;
    if (error.line != 0) where.append(":").append(std::to_string(error.line));
    return Fail(failure, CODEC_REGISTRY_DAMAGED, where + ": " + error.message);
}

ChangeStepHook changeStepHook = nullptr;

void Reached(ChangeStep step) {
    if (changeStepHook != nullptr) changeStepHook(step);
}

// How long a change waits for a lock that another program holds:
// DOVU_REGISTRY_WAIT seconds when it is a number from 0 to a day, else 10 s.
std::chrono::milliseconds LockWait() {
    constexpr std::chrono::milliseconds kDefault{10000};
    const char *value = std::getenv("DOVU_REGISTRY_WAIT");
    if (value == nullptr || value[0] == '\0') return kDefault;
    char *end = nullptr;
    const double seconds = std::strtod(value, &end);
    if (*end != '\0' || !std::isfinite(seconds) || seconds < 0 || seconds > 86400) return kDefault;
    return std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
}

std::string LockedMessage(const std::string &lockPath) {
    return lockPath + ": the codec registry is locked by another program";
}

class LockFile {
public:
    ~LockFile() {
        if (descriptor_ >= 0) close(descriptor_);  // closing releases the lock
    }
    // Waits for the lock as long as LockWait() says, polling: a blocking
    // flock cannot be given a time limit.
    bool Acquire(const std::string &path, RegistryFailure &failure) {
        descriptor_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (descriptor_ < 0) return FailErrno(failure, path, "cannot open lock file");
        const std::chrono::milliseconds wait = LockWait();
        const auto deadline = std::chrono::steady_clock::now() + wait;
        std::chrono::milliseconds pause{1};
        for (;;) {
            if (flock(descriptor_, LOCK_EX | LOCK_NB) == 0) return true;
            if (errno == EINTR) continue;
            if (errno != EWOULDBLOCK) return FailErrno(failure, path, "cannot lock");
            const auto now = std::chrono::steady_clock::now();
            if (now >= deadline) break;
            std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
            pause = std::min(pause * 2, std::chrono::milliseconds{20});
        }
        // Seconds with one decimal when it is not a whole number: "10", "0.2".
        const long long tenths = (wait.count() + 50) / 100;
        char seconds[32];
        if (tenths % 10 == 0) {
            std::snprintf(seconds, sizeof seconds, "%lld", tenths / 10);
        } else {
            std::snprintf(seconds, sizeof seconds, "%lld.%lld", tenths / 10, tenths % 10);
        }
        std::string message = LockedMessage(path);
        message.append("; gave up after ").append(seconds).append(" s");
        return Fail(failure, CODEC_REGISTRY_LOCKED, std::move(message));
    }

private:
    int descriptor_ = -1;
};

// True when another program holds the lock now (a change would wait for it).
bool LockIsHeld(const std::string &path) {
    const int descriptor = open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (descriptor < 0) return false;
    const bool held = flock(descriptor, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    close(descriptor);  // releases the lock if it was taken
    return held;
}

std::string BaseName(const std::string &path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The name pattern of ReplaceFile's temporary files: "." + base + "." and
// the six characters mkstemp chooses.
bool IsTemporaryName(std::string_view name, const std::string &base) {
    if (name.size() != base.size() + 8 || name[0] != '.' || name.substr(1, base.size()) != base ||
        name[base.size() + 1] != '.') {
        return false;
    }
    for (char c : name.substr(base.size() + 2)) {
        const bool alphanumeric = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!alphanumeric) return false;
    }
    return true;
}

// A writer makes its temporary file only while it holds the lock, and
// renames or removes it before letting go; so a temporary file found by the
// holder of the lock belongs to a writer that died on the way.
void RemoveDeadWritersTemporaryFiles(const std::string &path) {
    const std::string folder = FolderOf(path);
    const std::string base = BaseName(path);
    DIR *listing = opendir(folder.c_str());
    if (listing == nullptr) return;
    std::vector<std::string> stale;
    while (const dirent *entry = readdir(listing)) {
        if (IsTemporaryName(entry->d_name, base)) stale.push_back(folder + "/" + entry->d_name);
    }
    closedir(listing);
    for (const std::string &file : stale) {
        struct stat status {};
        if (lstat(file.c_str(), &status) == 0 && S_ISREG(status.st_mode)) unlink(file.c_str());
    }
}

// Writes `text` as the new file: temporary file, flush, rename, flush the folder.
bool ReplaceFile(const std::string &path, const std::string &text, RegistryFailure &failure) {
    const std::string folder = FolderOf(path);
    std::string temporary = folder + "/." + BaseName(path) + ".XXXXXX";
    const int descriptor = mkostemp(temporary.data(), O_CLOEXEC);
    if (descriptor < 0) return FailErrno(failure, folder, "cannot create a temporary file");
    Reached(ChangeStep::TemporaryCreated);

    struct stat existing {};
    const mode_t mode = stat(path.c_str(), &existing) == 0 ? (existing.st_mode & 07777) : 0644;
    const std::size_t half = text.size() / 2;
    bool ok = fchmod(descriptor, mode) == 0 && WriteAll(descriptor, text.substr(0, half));
    if (ok) Reached(ChangeStep::HalfWritten);
    ok = ok && WriteAll(descriptor, text.substr(half));
    if (ok) Reached(ChangeStep::Written);
    ok = ok && fsync(descriptor) == 0;
    const int writeErrno = errno;
    if (close(descriptor) != 0 && ok) ok = false;
    if (!ok) {
        unlink(temporary.c_str());
        errno = writeErrno;
        return FailErrno(failure, path, "cannot write");
    }
    Reached(ChangeStep::Flushed);
    if (rename(temporary.c_str(), path.c_str()) != 0) {
        const int renameErrno = errno;
        unlink(temporary.c_str());
        errno = renameErrno;
        return FailErrno(failure, path, "cannot replace");
    }
    Reached(ChangeStep::Renamed);
    const int folderDescriptor = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderDescriptor >= 0) {
        fsync(folderDescriptor);
        close(folderDescriptor);
    }
    return true;
}

}  // namespace

bool RegistryFilePath(std::string &path, RegistryFailure &failure) {
    const char *explicitPath = std::getenv("DOVU_CODEC_REGISTRY");
    if (explicitPath != nullptr && explicitPath[0] != '\0') {
        path = explicitPath;
        return true;
    }
    // XDG base directory rules ignore a relative XDG_CONFIG_HOME.
    const char *configHome = std::getenv("XDG_CONFIG_HOME");
    if (configHome != nullptr && configHome[0] == '/') {
        path = std::string(configHome) + "/dovu/codecs.ini";
        return true;
    }
    const char *home = std::getenv("HOME");
    if (home != nullptr && home[0] != '\0') {
        path = std::string(home) + "/.config/dovu/codecs.ini";
        return true;
    }
    return Fail(failure, CODEC_REGISTRY_IO_ERROR,
                "no codec registry file: set DOVU_CODEC_REGISTRY, XDG_CONFIG_HOME or HOME");
}

bool LoadRegistry(const std::string &path, std::vector<Registration> &registrations, RegistryFailure &failure,
                  bool *missingFile) {
    std::string text;
    bool missing = false;
    if (!ReadFile(path, text, missing, failure)) return false;
    if (missingFile != nullptr) *missingFile = missing;
    if (missing) {
        registrations = DefaultRegistrations();
        return true;
    }
    return Parse(path, text, registrations, failure);
}

bool CheckChangeable(const std::string &path, RegistryFailure &failure) {
    std::string target;
    if (!ResolveTarget(path, target, failure)) return false;
    const std::string folder = FolderOf(target);
    struct stat status {};
    if (stat(folder.c_str(), &status) == 0) {
        if (!S_ISDIR(status.st_mode)) {
            errno = ENOTDIR;
            return FailErrno(failure, folder, "cannot use folder");
        }
        if (access(folder.c_str(), W_OK | X_OK) != 0) return FailErrno(failure, folder, "cannot write folder");
    } else if (errno != ENOENT) {
        return FailErrno(failure, folder, "cannot use folder");
    } else {
        // Missing folders are created by the change; the nearest existing one must take them.
        std::string parent = FolderOf(folder);
        while (stat(parent.c_str(), &status) != 0 && errno == ENOENT && parent != FolderOf(parent)) {
            parent = FolderOf(parent);
        }
        if (!S_ISDIR(status.st_mode)) {
            errno = ENOTDIR;
            return FailErrno(failure, parent, "cannot use folder");
        }
        if (access(parent.c_str(), W_OK | X_OK) != 0) return FailErrno(failure, parent, "cannot write folder");
    }
    // Last, so that a held lock is reported only when nothing else stands in the way.
    const std::string lockPath = target + ".lock";
    if (LockIsHeld(lockPath)) return Fail(failure, CODEC_REGISTRY_LOCKED, LockedMessage(lockPath));
    return true;
}

std::uint32_t ChangeRegistry(const std::string &path, bool replaceDamaged, const RegistryChange &change,
                             RegistryFailure &failure) {
    std::string target;
    if (!ResolveTarget(path, target, failure)) return failure.answer;
    if (!MakeFolders(FolderOf(target), failure)) return failure.answer;

    // The lock is on a file of its own: a lock on the registry file would
    // stay with the old file when the rename replaces it.
    LockFile lock;
    if (!lock.Acquire(target + ".lock", failure)) return failure.answer;
    Reached(ChangeStep::Locked);
    RemoveDeadWritersTemporaryFiles(target);

    std::vector<Registration> registrations;
    if (!LoadRegistry(target, registrations, failure)) {
        if (!replaceDamaged || failure.answer != CODEC_REGISTRY_DAMAGED) return failure.answer;
        registrations.clear();
    }
    Reached(ChangeStep::Read);
    bool changed = false;
    const std::uint32_t answer = change(registrations, changed);
    if (answer != CODEC_REGISTRY_OK || !changed) return answer;
    const std::string text = FormatRegistryText(registrations);
    if (!ReplaceFile(target, text, failure)) return failure.answer;
    RememberParsed(target, text, registrations);
    return CODEC_REGISTRY_OK;
}

void SetChangeStepHook(ChangeStepHook hook) { changeStepHook = hook; }

}  // namespace dovu::registry
