// SPDX-License-Identifier: BSD-2-Clause
// Tests never touch the user's own codec registry: before main() the
// registry variable points into the build tree, and each test that uses the
// registry points it at a file in a fresh temporary folder of its own.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/temporary_folder.h"

namespace dovu::test {

inline const bool kRegistryKeptAwayFromUser = [] {
    setenv("DOVU_CODEC_REGISTRY", DOVU_BINARY_DIR "/Testing/registry-unused/codecs.ini", 1);
    return true;
}();

class TemporaryRegistry {
public:
    TemporaryRegistry() {
        file_ = folder_.Path("codecs.ini");
        setenv("DOVU_CODEC_REGISTRY", file_.c_str(), 1);
    }
    ~TemporaryRegistry() { setenv("DOVU_CODEC_REGISTRY", DOVU_BINARY_DIR "/Testing/registry-unused/codecs.ini", 1); }
    TemporaryRegistry(const TemporaryRegistry &) = delete;
    TemporaryRegistry &operator=(const TemporaryRegistry &) = delete;

    bool ok() const { return folder_.ok(); }
    const std::string &folder() const { return folder_.path().native(); }
    const std::string &file() const { return file_; }

    // Points the registry at another path (inside the folder or not).
    void UseFile(const std::string &file) {
        file_ = file;
        setenv("DOVU_CODEC_REGISTRY", file_.c_str(), 1);
    }

    void Write(const std::string &text) const { std::ofstream(file_, std::ios::binary) << text; }
    std::string Read() const {
        std::ifstream in(file_, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    bool Exists() const { return std::filesystem::exists(file_); }

private:
    TemporaryFolder folder_{"dovu-registry"};
    std::string file_;
};

}  // namespace dovu::test
