// SPDX-License-Identifier: BSD-2-Clause
#include "conformance/run_command.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

// Starts a program with its output and error streams on two pipes, gathers both until they close,
// then waits for the exit status. The child gets this process's environment through environ, so
// variables set by a test reach it. ProgramInPath does its own PATH search and starts nothing.
extern char **environ;

namespace dovu::test {

CommandResult RunCommand(const std::vector<std::string> &argv) {
    CommandResult result;
    int outPipe[2];
    int errPipe[2];
    // Close-on-exec keeps the original pipe ends out of the child; the copies made by dup2 as 1
    // and 2 stay open there.
    if (pipe2(outPipe, O_CLOEXEC) != 0) return result;
    if (pipe2(errPipe, O_CLOEXEC) != 0) {
        close(outPipe[0]);
        close(outPipe[1]);
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // A child that reads its input gets end of file at once instead of waiting on the terminal.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    std::vector<char *> args;
    for (const std::string &arg : argv) args.push_back(const_cast<char *>(arg.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its write ends, or the reads below would never see end of file.
    close(outPipe[1]);
    close(errPipe[1]);
    if (spawned != 0) {
        close(outPipe[0]);
        close(errPipe[0]);
        return result;
    }
    result.started = true;
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string *sinks[2] = {&result.out, &result.err};
    int open = 2;
    char buffer[65536];
    while (open > 0) {
        // Both pipes are watched together: reading one to its end first could block forever if the
        // child filled the other.
        if (poll(fds, 2, -1) < 0) break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(got));
            } else {
                close(fds[i].fd);
                // poll ignores negative descriptors and sets their revents to 0, so the finished
                // stream is left out while the other goes on.
                fds[i].fd = -1;
                --open;
            }
        }
    }
    int status = 0;
    waitpid(pid, &status, 0);
    result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // 127 is the customary status for a command that could not be executed; with no output it is
    // taken as not started.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 127 && result.out.empty()) result.started = false;
    return result;
}

bool ProgramInPath(const std::string &program) {
    const char *path = std::getenv("PATH");
    if (path == nullptr) return false;
    std::string list = path;
    std::size_t start = 0;
    // With <=, an empty last entry is tried too. An empty entry leaves just the program name,
    // looked up in the current folder.
    while (start <= list.size()) {
        std::size_t colon = list.find(':', start);
        if (colon == std::string::npos) colon = list.size();
        const std::filesystem::path candidate = std::filesystem::path(list.substr(start, colon - start)) / program;
        if (access(candidate.c_str(), X_OK) == 0) return true;
        start = colon + 1;
    }
    return false;
}

}  // namespace dovu::test
