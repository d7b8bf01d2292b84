// SPDX-License-Identifier: BSD-2-Clause
#include "output/temporary_files.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "output/hidden_name.h"

namespace dovu::host {

namespace {

struct InFlight {
    std::mutex lock;
    std::vector<std::string> temporaries;
    std::string program;
    std::string input;
    std::string framesDestination;
    std::uint64_t framesWritten = 0;
};

// Never destroyed: the watcher may use it while the program ends.
InFlight &State() {
    static InFlight *state = new InFlight;
    return *state;
}

sigset_t InterruptionSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    return signals;
}

std::string InterruptionLine(const InFlight &state) {
    std::string line = state.program + ": ";
    if (!state.input.empty()) line += state.input + ": ";
    line += "interrupted";
    if (!state.framesDestination.empty()) {
        line += " after writing " + std::to_string(state.framesWritten) +
                (state.framesWritten == 1 ? " frame to " : " frames to ") + state.framesDestination;
    }
    return line + "\n";
}

void *WatchForInterruption(void *) {
    const sigset_t signals = InterruptionSignals();
    int signal = 0;
    while (sigwait(&signals, &signal) != 0) {
    }
    InFlight &state = State();
    // Taken for good: nothing is created or finished after this point.
    state.lock.lock();
    for (const std::string &temporary : state.temporaries) unlink(temporary.c_str());
    // A progress bar may hold the terminal's last line: start afresh on it.
    std::string line = isatty(STDERR_FILENO) ? "\r\033[K" : "";
    line += InterruptionLine(state);
    for (std::size_t done = 0; done < line.size();) {
        const ssize_t wrote = write(STDERR_FILENO, line.data() + done, line.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) break;
        done += static_cast<std::size_t>(wrote);
    }
    _exit(128 + signal);
}

// Called with the lock held.
void Forget(InFlight &state, const std::string &temporary) {
    const auto found = std::find(state.temporaries.begin(), state.temporaries.end(), temporary);
    if (found != state.temporaries.end()) state.temporaries.erase(found);
}

// An unnamed file is named through /proc/self/fd (linkat with AT_EMPTY_PATH
// would need CAP_DAC_READ_SEARCH), so without /proc every file is named.
bool CanNameUnnamedFiles() {
    static const bool can = access("/proc/self/fd", X_OK) == 0;
    return can;
}

// Draws hidden names beside `path` until `make` (which gives 0 or an errno
// value) takes one or fails otherwise than by finding the name taken.
// Gives 0 or an errno value.
template <class Make>
int OnAHiddenName(const std::string &path, std::string &name, Make make) {
    for (int tries = 0; tries < 100; ++tries) {
        name = HiddenNameBeside(path);
        const int reason = make(name);
        if (reason != EEXIST) return reason;
    }
    return EEXIST;
}

// Gives the unnamed file behind `fd` the name `path`, never replacing a file
// there.
int LinkUnnamed(int fd, const char *path) {
    char source[32];
    std::snprintf(source, sizeof source, "/proc/self/fd/%d", fd);
    return linkat(AT_FDCWD, source, AT_FDCWD, path, AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
}

// Finishes the unnamed file behind `fd`, closing it.  Called with the lock
// held.
int FinishUnnamed(int fd, const std::string &path, bool replace) {
    int reason = LinkUnnamed(fd, path.c_str());
    if (reason == 0) {
        // Where closing reports a failed write, the file in place is not whole.
        if (close(fd) == 0) return 0;
        reason = errno;
        unlink(path.c_str());
        return reason;
    }
    if (reason != EEXIST || !replace) {
        close(fd);
        return reason;
    }
    // Named beside the file first, then moved over it: the name shows the
    // old file or the new one, whole, at every moment.  The lock keeps the
    // watcher away meanwhile.
    std::string hidden;
    reason = OnAHiddenName(path, hidden, [fd](const std::string &name) { return LinkUnnamed(fd, name.c_str()); });
    if (close(fd) != 0 && reason == 0) {
        reason = errno;
        unlink(hidden.c_str());
        return reason;
    }
    if (reason != 0) return reason;
    if (rename(hidden.c_str(), path.c_str()) == 0) return 0;
    reason = errno;
    unlink(hidden.c_str());
    return reason;
}

// Finishes a named file, closed before.  Called with the lock held.
int FinishNamed(const std::string &temporary, const std::string &path, bool replace) {
    // link() never replaces a file, so a file that appeared meanwhile is kept.
    const int moved = replace ? rename(temporary.c_str(), path.c_str()) : link(temporary.c_str(), path.c_str());
    const int reason = moved == 0 ? 0 : errno;
    if (!replace || moved != 0) unlink(temporary.c_str());
    return reason;
}

}  // namespace

void CleanUpOnInterruption(const std::string &program) {
    State().program = program;
    const sigset_t signals = InterruptionSignals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    pthread_t watcher;
    if (pthread_create(&watcher, nullptr, WatchForInterruption, nullptr) != 0) {
        // No watcher: let the signals end the program as they would.
        pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
        return;
    }
    pthread_detach(watcher);
}

void DescribeRunForInterruption(const std::string &input, const std::string &framesDestination) {
    InFlight &state = State();
    const std::lock_guard<std::mutex> hold(state.lock);
    state.input = input;
    state.framesDestination = framesDestination;
    state.framesWritten = 0;
}

void CountFrameWritten() {
    InFlight &state = State();
    const std::lock_guard<std::mutex> hold(state.lock);
    ++state.framesWritten;
}

TemporaryFile::TemporaryFile(TemporaryFile &&other) noexcept
    : fd_(std::exchange(other.fd_, -1)), name_(std::move(other.name_)) {
    other.name_.clear();
}

TemporaryFile &TemporaryFile::operator=(TemporaryFile &&other) noexcept {
    if (this != &other) {
        Discard();
        fd_ = std::exchange(other.fd_, -1);
        name_ = std::move(other.name_);
        other.name_.clear();
    }
    return *this;
}

bool TemporaryFile::Create(const std::string &path, TemporaryNaming naming) {
    Discard();
    if (naming == TemporaryNaming::UnnamedWherePossible && CanNameUnnamedFiles()) {
        // The umask applies to the mode given, as for any new file.
        fd_ = open(FolderOf(path).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        if (fd_ >= 0) return true;
        // Refused by a file system without unnamed files (EOPNOTSUPP), or by
        // a kernel that does not know O_TMPFILE (EISDIR, EINVAL).
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return false;
    }
    InFlight &state = State();
    const std::lock_guard<std::mutex> hold(state.lock);
    try {
        state.temporaries.reserve(state.temporaries.size() + 1);  // no throw once the file exists
    } catch (const std::bad_alloc &) {
        errno = ENOMEM;
        return false;
    }
    std::string name;
    const int reason = OnAHiddenName(path, name, [this](const std::string &candidate) {
        fd_ = open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        return fd_ >= 0 ? 0 : errno;
    });
    if (reason != 0) {
        errno = reason;
        return false;
    }
    state.temporaries.push_back(name);
    name_ = std::move(name);
    return true;
}

int TemporaryFile::ReleaseDescriptor() { return std::exchange(fd_, -1); }

int TemporaryFile::Finish(const std::string &path, bool replace, bool isFrame) {
    if (!exists()) return EBADF;
    InFlight &state = State();
    const std::lock_guard<std::mutex> hold(state.lock);
    int reason = 0;
    if (name_.empty()) {
        reason = FinishUnnamed(fd_, path, replace);
    } else {
        if (fd_ >= 0 && close(fd_) != 0) reason = errno;
        if (reason == 0) {
            reason = FinishNamed(name_, path, replace);
        } else {
            unlink(name_.c_str());
        }
        Forget(state, name_);
        name_.clear();
    }
    fd_ = -1;
    if (reason == 0 && isFrame) ++state.framesWritten;
    return reason;
}

void TemporaryFile::Discard() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    if (name_.empty()) return;
    InFlight &state = State();
    const std::lock_guard<std::mutex> hold(state.lock);
    unlink(name_.c_str());
    Forget(state, name_);
    name_.clear();
}

}  // namespace dovu::host
