// SPDX-License-Identifier: BSD-2-Clause
// Runs a program without a shell and collects what it writes.
#pragma once

#include <string>
#include <vector>

namespace dovu::test {

struct CommandResult {
    bool started = false;  // false when the program could not be run at all
    int exitStatus = -1;   // the exit status, or -1 when it ended by a signal
    std::string out;       // standard output
    std::string err;       // standard error
};

CommandResult RunCommand(const std::vector<std::string> &argv);

// True when `program` is found in PATH.
bool ProgramInPath(const std::string &program);

}  // namespace dovu::test
