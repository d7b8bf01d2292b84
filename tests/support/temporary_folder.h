// SPDX-License-Identifier: BSD-2-Clause
// A folder of one test's own: made fresh under the system's temporary
// folder (mkdtemp, so that tests running at once never share one) and
// removed with everything in it when the test is done.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace dovu::test {

class TemporaryFolder {
public:
    explicit TemporaryFolder(const std::string &prefix = "dovu-test") {
        std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
        if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    ~TemporaryFolder() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    TemporaryFolder(const TemporaryFolder &) = delete;
    TemporaryFolder &operator=(const TemporaryFolder &) = delete;

    bool ok() const { return !path_.empty(); }
    const std::filesystem::path &path() const { return path_; }
    // A name inside the folder.
    std::string Path(const std::string &name) const { return (path_ / name).string(); }
    // Writes `bytes` as the file `name` in the folder; gives its path.
    std::string Write(const std::string &name, const std::string &bytes) const {
        std::ofstream(Path(name), std::ios::binary) << bytes;
        return Path(name);
    }

private:
    std::filesystem::path path_;
};

}  // namespace dovu::test
