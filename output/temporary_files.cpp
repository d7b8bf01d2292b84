// SPDX-License-Identifier: BSD-2-Clause
#include "output/temporary_files.h"

#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <vector>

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

// The process's umask, read once: reading it means setting it, which must
// not happen while other threads create files.
mode_t CreationMask() {
    static const mode_t mask = [] {
        const mode_t current = umask(0);
        umask(current);
        return current;
    }();
    return mask;
}

// Called with the lock held.
void Forget(InFlight &state, const std::string &temporary) {
    const auto found = std::find(state.temporaries.begin(), state.temporaries.end(), temporary);
    if (found != state.temporaries.end()) state.temporaries.erase(found);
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

int CreateTemporaryFile(const std::string &path, std::string &temporary) {
    const std::filesystem::path target(path);
    std::filesystem::path folder = target.parent_path();
    if (folder.empty()) folder = ".";
    // Appended piece by piece: gcc 12 warns falsely (-Wrestrict) in Release
    // builds about "." + std::string.
    std::string hidden = ".";
    hidden += target.filename().string();
    hidden += ".XXXXXX";
    temporary = (folder / hidden).string();
    InFlight &state = State();
    const std::lock_guard<std::mutex> hold(state.lock);
    state.temporaries.reserve(state.temporaries.size() + 1);  // no throw once the file exists
    const int fd = mkstemp(temporary.data());
    if (fd < 0) return fd;
    state.temporaries.push_back(temporary);
    // mkstemp makes the file private; give it the mode a new file gets.
    fchmod(fd, 0666 & ~CreationMask());
    return fd;
}

int FinishTemporaryFile(const std::string &temporary, const std::string &path, bool replace, bool isFrame) {
    InFlight &state = State();
    const std::lock_guard<std::mutex> hold(state.lock);
    // link() never replaces a file, so a file that appeared meanwhile is kept.
    const int moved = replace ? rename(temporary.c_str(), path.c_str()) : link(temporary.c_str(), path.c_str());
    const int reason = moved == 0 ? 0 : errno;
    if (!replace || moved != 0) unlink(temporary.c_str());
    Forget(state, temporary);
    if (moved == 0 && isFrame) ++state.framesWritten;
    return reason;
}

void DiscardTemporaryFile(const std::string &temporary) {
    InFlight &state = State();
    const std::lock_guard<std::mutex> hold(state.lock);
    unlink(temporary.c_str());
    Forget(state, temporary);
}

}  // namespace dovu::host
