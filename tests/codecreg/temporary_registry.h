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

namespace dovu::test {

inline const bool kRegistryKeptAwayFromUser = [] {
    setenv("DOVU_CODEC_REGISTRY", DOVU_BINARY_DIR "/Testing/registry-unused/codecs.ini", 1);
    return true;
}();

class TemporaryRegistry {
public:
    TemporaryRegistry() {
        std::string pattern = (std::filesystem::temp_directory_path() / "dovu-registry-XXXXXX").string();
        folder_ = mkdtemp(pattern.data()) != nullptr ? pattern : std::string{};
        file_ = folder_ + "/codecs.ini";
        setenv("DOVU_CODEC_REGISTRY", file_.c_str(), 1);
    }
    ~TemporaryRegistry() {
        std::error_code ignored;
        if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
        setenv("DOVU_CODEC_REGISTRY", DOVU_BINARY_DIR "/Testing/registry-unused/codecs.ini", 1);
    }
    TemporaryRegistry(const TemporaryRegistry &) = delete;
    TemporaryRegistry &operator=(const TemporaryRegistry &) = delete;

    bool ok() const { return !folder_.empty(); }
    const std::string &folder() const { return folder_; }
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
    std::string folder_;
    std::string file_;
};

}  // namespace dovu::test
