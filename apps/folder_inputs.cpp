// SPDX-License-Identifier: BSD-2-Clause
#include "apps/folder_inputs.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "media/inputs.h"

namespace fs = std::filesystem;

namespace dovu::apps {

namespace {

// A resource fork's companion file, which goes with its data fork.
bool IsForkCompanion(const fs::path &path) {
    // The tests run from the cheapest to the costliest: a "._" prefix, a ".rsrc" ending, then the
    // folders above the file.
    const std::string name = path.filename().string();
    if (name.starts_with("._")) return true;
    // The size test asks for a name before the ending, so "clip.rsrc" is a companion while a file
    // called just ".rsrc" is not.
    if (name.size() > 5 && name.ends_with(".rsrc")) return true;
    for (const fs::path &part : path.parent_path()) {
        if (part == ".AppleDouble" || part == "__MACOSX") return true;
    }
    return false;
}

// The bytes the containers' probes look at, and more: a MacBinary header
// is 128.
constexpr std::size_t kProbeBytes = 512;

// Whether the first bytes are one of the containers dovuplay reads.  A RIFF
// file is a movie when its form is AVI's (a WAV file is RIFF too); the
// reader would name the others, but a folder of sound is no failure.
enum class Kind { Movie, Other, Unreadable };
Kind Recognise(const fs::path &path) {
    std::array<std::uint8_t, kProbeBytes> first{};
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Kind::Unreadable;
    ssize_t got = 0;
    // One read may give fewer bytes than asked, so reading goes on until the buffer is full or the
    // file ends; a shorter file simply leaves `got` below 512.
    while (got < static_cast<ssize_t>(first.size())) {
        // The leading `::` is needed, since the variable `read` already hides the function within
        // its own initializer.
        const ssize_t read = ::read(fd, first.data() + got, first.size() - static_cast<std::size_t>(got));
        if (read < 0 && errno == EINTR) continue;
        if (read < 0) {
            close(fd);
            return Kind::Unreadable;
        }
        if (read == 0) break;
        got += read;
    }
    close(fd);
    const host::ByteSpan bytes(first.data(), static_cast<std::uint64_t>(got));
    if (got == 0 || host::DetectInput(bytes) == nullptr) return Kind::Other;
    // A RIFF file names its form in bytes 8 to 11, so "WAVE" there gives Other and "AVI " goes on
    // as a movie. With fewer than 12 bytes there is no whole form to compare. The buffer starts
    // zeroed, so comparing four bytes is defined even when fewer were read.
    if (std::memcmp(first.data(), "RIFF", 4) == 0 && (got < 12 || std::memcmp(first.data() + 8, "AVI", 3) != 0)) {
        return Kind::Other;
    }
    return Kind::Movie;
}

void WalkFolder(const fs::path &root, FolderWalk &walk) {
    std::vector<fs::path> found;
    std::error_code error;
    // The error code covers only the opening of the root. Stepping to the next entry in the loop
    // below throws instead, hence the try block.
    fs::recursive_directory_iterator entries(root, fs::directory_options::skip_permission_denied, error);
    if (error) {
        walk.error = root.string() + ": cannot read the folder: " + error.message();
        return;
    }
    try {
        for (const fs::directory_entry &entry : entries) {
            std::error_code status;
            // A link to a folder counts as a directory here and the iterator does not follow it,
            // so what lies behind it is not listed. An entry whose type cannot be told is kept and
            // judged later.
            if (entry.is_directory(status)) continue;
            found.push_back(entry.path());
        }
    } catch (const fs::filesystem_error &failure) {
        walk.error = root.string() + ": cannot read the folder: " + failure.code().message();
        return;
    }
    // Directory order is unspecified; sorting makes the order of the files, and the numbers
    // MirroredPath gives to equal names, the same on each run.
    std::sort(found.begin(), found.end());
    for (const fs::path &path : found) {
        // Companions are judged by the path below the root, so a root that itself lies under
        // "__MACOSX" can still be walked.
        const fs::path relative = path.lexically_relative(root);
        if (IsForkCompanion(relative)) {
            walk.notes.push_back(path.string() + ": a resource fork's companion; passed over");
            continue;
        }
        std::error_code status;
        const fs::file_status kind = fs::status(path, status);
        if (!status && kind.type() != fs::file_type::regular) {
            // A pipe or a device would be waited on, or read without end.
            walk.notes.push_back(path.string() + ": not a regular file; passed over");
            continue;
        }
        switch (Recognise(path)) {
            case Kind::Other: walk.notes.push_back(path.string() + ": not a movie dovuplay reads; passed over"); break;
            case Kind::Movie:
            // For a root "in", the file "in/a/b/c.mov" gets the folder "a/b", and "in/c.mov" gets
            // "".
            case Kind::Unreadable: walk.files.push_back({path.string(), relative.parent_path().string()}); break;
        }
    }
}

}  // namespace

bool IsFolder(const std::string &path) {
    std::error_code error;
    return fs::is_directory(path, error);
}

FolderWalk WalkInputs(const std::vector<std::string> &inputs) {
    FolderWalk walk;
    for (const std::string &input : inputs) {
        if (!IsFolder(input)) {
            // A path that is no folder, even one that does not exist, goes in unchecked, so its
            // failure shows when it is opened.
            walk.files.push_back({input, ""});
            continue;
        }
        walk.folders.push_back(input);
        WalkFolder(input, walk);
        // The first folder that fails ends the walk; later inputs are not looked at, and callers
        // must check `error` before using `files`.
        if (!walk.error.empty()) return walk;
    }
    return walk;
}

std::string MirroredPath(const std::string &base, const InputFile &input, const std::string &extension,
                         std::vector<std::string> &taken) {
    // Only the last extension goes: "clip.tar.mov" gives "clip.tar".
    std::string stem = fs::path(input.path).stem().string();
    if (stem.empty() || stem == "." || stem == "..") stem = "input";
    const fs::path folder = fs::path(base) / input.folder;
    std::string path = (folder / (stem + extension)).string();
    // With "a.mov" and "a.avi" both bound for ".mkv", the first gets "a.mkv" and the second
    // "a-2.mkv". Only `taken` is asked, not the disk, so calls that must not collide have to share
    // one list.
    for (int count = 2; std::find(taken.begin(), taken.end(), path) != taken.end(); ++count) {
        path = (folder / (stem + "-" + std::to_string(count) + extension)).string();
    }
    taken.push_back(path);
    return path;
}

}  // namespace dovu::apps
