// SPDX-License-Identifier: BSD-2-Clause
// The names of outputs looked up before a run: none is left out that may
// be there.
#include "output/output_paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/temporary_folder.h"

namespace fs = std::filesystem;

namespace dovu::test {
namespace {

TEST(OutputPaths, OnlyNamesInMissingOrEmptyFoldersAreLeftOut) {
    TemporaryFolder folder;
    ASSERT_TRUE(folder.ok());
    const fs::path empty = folder.path() / "empty";
    const fs::path holding = folder.path() / "holding";
    const fs::path linked = folder.path() / "linked";
    fs::create_directory(empty);
    fs::create_directory(holding);
    fs::create_directory(linked);
    std::ofstream(holding / "other.txt") << "x";
    // A folder whose one entry is a link to nothing holds an entry.
    fs::create_symlink(folder.path() / "nowhere", linked / "frame-000001.png");
    std::ofstream(folder.path() / "a-file") << "x";
    const std::vector<std::string> kept = {(holding / "frame-000001.png").string(),
                                           (holding / "frame-000002.png").string(),
                                           (linked / "frame-000002.png").string(),
                                           (folder.path() / "a-file" / "frame-000001.png").string()};
    std::vector<std::string> paths = {(folder.path() / "missing" / "frame-000001.png").string(),
                                      (empty / "frame-000001.png").string(), (empty / "frame-000002.png").string()};
    paths.insert(paths.end(), kept.begin(), kept.end());
    EXPECT_EQ(host::PathsThatMayExist(paths), kept);
}

}  // namespace
}  // namespace dovu::test
