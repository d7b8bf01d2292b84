// SPDX-License-Identifier: BSD-2-Clause
#include "media/companion_files.h"

#include <filesystem>
#include <system_error>

namespace dovu::host {

namespace fs = std::filesystem;

// Folders are named this far up, which reaches the top of a zip archive's
// folders as far as anyone nests a movie in one.
constexpr std::size_t kFoldersNamed = 8;

SiblingFiles::SiblingFiles(std::string inputPath) : inputPath_(std::move(inputPath)) {}

std::string SiblingFiles::name() const { return fs::path(inputPath_).filename().string(); }

std::vector<std::string> SiblingFiles::folderNames() const {
    std::error_code error;
    fs::path folder = fs::absolute(fs::path(inputPath_), error).lexically_normal().parent_path();
    std::vector<std::string> names;
    while (!error && names.size() < kFoldersNamed && folder.has_filename()) {
        names.push_back(folder.filename().string());
        folder = folder.parent_path();
    }
    return names;
}

std::optional<ByteSpan> SiblingFiles::Open(const std::string &relative) {
    const fs::path path = fs::path(inputPath_).parent_path() / relative;
    auto file = std::make_unique<MappedFile>();
    std::string error;
    if (!file->Open(path.string(), error)) return std::nullopt;
    const ByteSpan bytes = file->bytes();
    opened_.push_back(std::move(file));
    return bytes;
}

}  // namespace dovu::host
