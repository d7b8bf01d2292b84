// SPDX-License-Identifier: BSD-2-Clause
#include "platform/folders.h"

#include <sys/stat.h>

#include <cerrno>

namespace dovu {

namespace {

std::string WithoutTrailingSlashes(std::string folder) {
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

std::string ParentOf(const std::string &folder) {
    const std::size_t slash = folder.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : folder.substr(0, slash);
}

FolderFailure MakeFolder(const std::string &folder, unsigned mode) {
    struct stat status {};
    if (stat(folder.c_str(), &status) == 0) {
        if (S_ISDIR(status.st_mode)) return {};
        return {ENOTDIR, folder, false};
    }
    const int reason = errno;
    // Missing, or a file further up: the folders above come first, and the
    // one that fails names the part in the way.
    const std::string parent = ParentOf(folder);
    if (parent != folder) {
        if (FolderFailure above = MakeFolder(parent, mode); above.error != 0) return above;
    }
    if (reason != ENOENT) return {reason, folder, false};
    if (mkdir(folder.c_str(), mode) != 0 && errno != EEXIST) return {errno, folder, true};
    return {};
}

}  // namespace

FolderFailure MakeFolders(const std::string &folder, unsigned mode) {
    return MakeFolder(WithoutTrailingSlashes(folder), mode);
}

}  // namespace dovu
