// SPDX-License-Identifier: BSD-2-Clause
// Converting many files at once, folders of them above all: each input's
// outputs mirror where it lies (-o DIR gives DIR/<folder>/<name>/frame-
// 000001.png ..., --to FOLDER/ gives FOLDER/<folder>/<name>.mkv), N files
// are converted at once (--jobs, the cores shared among them), a closing
// line counts them (converted, damaged, skipped, failed), and --report
// writes a JSON record of each: its size and SHA-256, what it holds, each
// output with its size and SHA-256, the check, the seconds taken.  With -n a
// file whose outputs are all there is skipped, so that a run interrupted
// (which removes only the files being written) goes on where it stopped.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "apps/folder_inputs.h"
#include "playback/player.h"

namespace dovu::apps {

struct TreeConversion {
    std::vector<InputFile> inputs;
    host::PlayRequest request;               // what every file gets, but its outputs' paths
    std::optional<std::string> frameFolder;  // -o DIR
    std::optional<std::string> toFolder;     // --to FOLDER/
    std::string format = "mkv";              // --format: the kind of --to's files
    unsigned jobs = 1;                       // --jobs
    bool threadsGiven = false;               // --threads was given: the PNG writers are not shared out
    std::optional<std::string> reportPath;   // --report
    bool quiet = false;
    bool verbose = false;
};

// Converts every input; gives the exit status: 1 when a file failed or the
// report could not be written, else 0.
int RunTreeConversion(const TreeConversion &conversion);

}  // namespace dovu::apps
