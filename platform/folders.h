// SPDX-License-Identifier: BSD-2-Clause
// Making a folder and the folders above it that are missing: the one way
// every program here does it (the registry's private folder, output
// folders, the demo's folder).
#pragma once

#include <string>

namespace dovu {

struct FolderFailure {
    int error = 0;        // 0 when the folder is there; else an errno value (ENOTDIR: a file in the way)
    std::string path;     // the part of the path that stood in the way or could not be made
    bool making = false;  // the failure came from making a folder, not from looking at one
};

// Each folder made gets `mode`, less the umask.
FolderFailure MakeFolders(const std::string &folder, unsigned mode = 0777);

}  // namespace dovu
