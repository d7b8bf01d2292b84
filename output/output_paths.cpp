// SPDX-License-Identifier: BSD-2-Clause
#include "output/output_paths.h"

#include <dirent.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <unordered_map>

#include "output/hidden_name.h"
#include "platform/folders.h"

namespace fs = std::filesystem;

namespace dovu::host {

namespace {

// Checks output names, makes folders and picks out the paths that may already exist. The checks
// and MakeFolders return an empty string when all is well, otherwise a message naming the option
// or folder concerned. Names are judged by their extension in lower case and, for folders, by what
// is on disk at that moment. PathsThatMayExist looks at each folder once rather than at each file,
// and leans towards keeping a path when the folder cannot be read.
std::string LowerExtension(const fs::path &path) {
    std::string extension = path.extension().string();
    // Only A to Z are changed, so the result does not depend on the locale: ".PnG" becomes ".png".
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c); });
    return extension;
}

bool IsPictureExtension(const std::string &extension) {
    static constexpr std::array<std::string_view, 11> kPictures = {".png",  ".jpg", ".jpeg", ".bmp", ".gif", ".tif",
                                                                   ".tiff", ".ppm", ".pgm",  ".pnm", ".webp"};
    return std::find(kPictures.begin(), kPictures.end(), extension) != kPictures.end();
}

// With the error_code overload, a path that is missing or cannot be examined gives false rather
// than an exception.
bool IsFolder(const fs::path &path) {
    std::error_code error;
    return fs::is_directory(path, error);
}

}  // namespace

std::string CheckFrameFolderName(const std::string &folder) {
    if (IsFolder(folder)) return "";
    const fs::path path(folder);
    // A percent sign counts anywhere in the path, not only in its last part.
    if (folder.find('%') != std::string::npos || IsPictureExtension(LowerExtension(path))) {
        return "-o " + folder +
               ": -o takes a folder and writes the frames into it as frame-000001.png, frame-000002.png, ...";
    }
    return "";
}

std::string CheckKindOfName(const std::string &option, const std::string &path, const std::string &extension) {
    // The kinds of file people give these names to.
    static constexpr std::array<std::string_view, 9> kKnown = {".avi", ".wav", ".png", ".mkv", ".mp4",
                                                               ".mov", ".cpk", ".jpg", ".jpeg"};
    if (path == "-") return "";
    const std::string given = LowerExtension(path);
    // An extension outside the list, or none at all, is let through: for --avi, "movie.dat" and
    // "movie" pass while "movie.MP4" is refused.
    if (given == extension || std::find(kKnown.begin(), kKnown.end(), given) == kKnown.end()) return "";
    // `extension` must be a dot followed by lower-case letters, since subtracting 32 makes
    // capitals of those alone: ".avi" gives "avi", then "AVI", which also selects "an" over "a".
    std::string kind = extension.substr(1);
    std::transform(kind.begin(), kind.end(), kind.begin(), [](unsigned char c) { return static_cast<char>(c - 32); });
    return option + " " + path + ": " + option + " writes a" + (kind == "AVI" ? "n " : " ") + kind +
           " file; give a name ending in " + extension + " (--to chooses the kind by the name)";
}

std::string CheckSheetName(const std::string &path) {
    // `path` must not be empty, as back() reads its last character. A slash at the end means a
    // folder even when none exists there.
    if (IsFolder(path) || path.back() == '/') {
        // "out//" is shown as "out", while "/" keeps its one slash.
        std::string folder = path;
        while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
        return "--sheet " + path + ": " + folder + " is a folder; give a file name such as " +
               (fs::path(folder) / "sheet.png").string();
    }
    if (LowerExtension(path) != ".png") {
        return "--sheet " + path + ": the contact sheet is a PNG file; give a name ending in .png";
    }
    return "";
}

std::string MakeFolders(const std::string &folder) {
    // The qualified name reaches the function in dovu; without it this function would call itself.
    const FolderFailure made = dovu::MakeFolders(folder);
    if (made.error == 0) return "";
    // Say which part of the path is in the way, rather than "File exists".
    if (made.error == ENOTDIR || made.error == EEXIST) {
        return "cannot make the folder " + folder + ": " + made.path + " is a file";
    }
    return "cannot make the folder " + folder + ": " + std::strerror(made.error);
}

namespace {

// False when `folder` does not exist or holds no entry; true otherwise, and
// when it cannot be read (the names in it are then looked up one by one).
bool MayHoldEntries(const std::string &folder) {
    DIR *listing = opendir(folder.c_str());
    if (listing == nullptr) return errno != ENOENT;
    bool any = false;
    while (const dirent *entry = readdir(listing)) {
        const std::string_view name = entry->d_name;
        // Even an empty folder lists "." and "..", so these two do not count.
        if (name != "." && name != "..") {
            any = true;
            break;
        }
    }
    closedir(listing);
    return any;
}

}  // namespace

std::vector<std::string> PathsThatMayExist(const std::vector<std::string> &paths) {
    std::unordered_map<std::string, bool> folders;
    std::vector<std::string> kept;
    for (const std::string &path : paths) {
        const std::string folder = FolderOf(path);
        auto found = folders.find(folder);
        // The answer is kept for each folder, so 5000 frames bound for one folder open it once.
        if (found == folders.end()) found = folders.emplace(folder, MayHoldEntries(folder)).first;
        if (found->second) kept.push_back(path);
    }
    return kept;
}

}  // namespace dovu::host
