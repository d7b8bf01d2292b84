// SPDX-License-Identifier: BSD-2-Clause
#include "bench/memory_probe.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "frame/module_entries.h"
#include "platform/page_allocator.h"

// Gathers two memory figures by different means: one comes from running the player in another
// process, the other from counting page allocations inside this one. For the first, a launcher is
// spawned with its standard output in a pipe, and the number it prints is parsed once it has
// exited cleanly. For the second, allocator totals taken before opening a decoder are subtracted
// from those read while it is open and again after it is destroyed.
extern char **environ;

namespace dovu::bench {

namespace {

// Runs `arguments` (the program first) with its standard output into a
// pipe; `output` is all it wrote there, `status` how it ended.
bool RunForOutput(std::vector<std::string> arguments, std::string &output, int &status, std::string &error) {
    int ends[2];
    if (pipe(ends) != 0) {
        error = std::string("cannot make a pipe: ") + std::strerror(errno);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, ends[0]);
    posix_spawn_file_actions_addclose(&actions, ends[1]);
    // The array holds pointers into the strings of `arguments`, which is taken by value so that
    // they are writable and outlive the spawn; exec needs the closing null.
    std::vector<char *> argv;
    for (std::string &argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, arguments[0].c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's copy of the write end must go before reading, or the loop below would never see
    // end of file.
    close(ends[1]);
    // posix_spawn returns its error number, so the message uses that and not errno.
    if (spawned != 0) {
        close(ends[0]);
        error = "cannot run " + arguments[0] + ": " + std::strerror(spawned);
        return false;
    }
    // The pipe is drained before waiting, since a child blocked on a full pipe would never exit.
    char buffer[256];
    for (;;) {
        const ssize_t got = read(ends[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        output.append(buffer, static_cast<std::size_t>(got));
    }
    close(ends[0]);
    pid_t waited = 0;
    do {
        waited = waitpid(child, &status, 0);
    } while (waited < 0 && errno == EINTR);
    if (waited < 0) {
        error = "cannot wait for " + arguments[0] + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace

bool PlayerPeakResidentKib(const std::string &launcher, const std::string &player, const std::string &file, long &kib,
                           std::string &error) {
    if (access(player.c_str(), X_OK) != 0) {
        error = "cannot run " + player + ": " + std::strerror(errno);
        return false;
    }
    std::string output;
    int status = 0;
    if (!RunForOutput({launcher, player, "--raw", file}, output, status, error)) return false;
    // The launcher passes on the player's exit status and turns a player's death by signal into
    // 125, so a signal seen here ended the launcher itself.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        error = player + " --raw " + file + " failed (" +
                (WIFEXITED(status) ? "exit status " + std::to_string(WEXITSTATUS(status))
                                   : "signal " + std::to_string(WTERMSIG(status))) +
                ")";
        return false;
    }
    char *end = nullptr;
    kib = std::strtol(output.c_str(), &end, 10);
    if (end == output.c_str() || kib <= 0) {
        error = launcher + " gave no peak size";
        return false;
    }
    return true;
}

bool CinepakInstanceMemory(const OurClip &clip, std::uint32_t frames, InstanceMemory &memory, std::string &error) {
    const std::int64_t bytesBefore = platform::PageBytesOutstanding();
    const std::int64_t blocksBefore = platform::PageBlocksOutstanding();
    {
        std::unique_ptr<host::StreamDecoder> decoder = clip.OpenWith(dovuCVIDEntry, "DOVUCVID (linked in)", error);
        if (!decoder) return false;
        if (!clip.PlayFirstFrames(*decoder, frames, error)) return false;
        // Playing stops at the clip's end, so 10 frames asked of a 4-frame clip are recorded as 4.
        memory.frames = std::min(frames, clip.frameCount());
        memory.bytes = platform::PageBytesOutstanding() - bytesBefore;
        memory.blocks = platform::PageBlocksOutstanding() - blocksBefore;
    }
    // The block above has ended and destroyed the decoder, so whatever remains over the starting
    // totals was not given back on close.
    memory.bytesAfterClose = platform::PageBytesOutstanding() - bytesBefore;
    memory.blocksAfterClose = platform::PageBlocksOutstanding() - blocksBefore;
    return true;
}

}  // namespace dovu::bench
