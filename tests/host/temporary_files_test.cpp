// SPDX-License-Identifier: BSD-2-Clause
// Output files written from several threads at once, as a pool of writers
// does: each appears whole under its own name, and no temporary stays.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "output/output_files.h"
#include "support/temporary_folder.h"

namespace fs = std::filesystem;

namespace dovu::test {
namespace {

TEST(TemporaryFiles, ConcurrentWritersEachFinishTheirOwnFiles) {
    const TemporaryFolder scratch("dovu-temporary-files");
    ASSERT_TRUE(scratch.ok());
    const fs::path &folder = scratch.path();
    const mode_t mask = umask(0);
    umask(mask);
    constexpr int kThreads = 4;
    constexpr int kFiles = 50;
    std::vector<std::thread> writers;
    std::vector<int> failures(kThreads, 0);
    for (int t = 0; t < kThreads; ++t) {
        writers.emplace_back([&, t] {
            for (int i = 0; i < kFiles; ++i) {
                const std::string name = std::to_string(t) + "-" + std::to_string(i);
                std::string error;
                const bool ok = host::WriteWholeFile((folder / name).string(), false,
                                                     [&](std::FILE *out, std::string &) {
                                                         return std::fputs(name.c_str(), out) >= 0;
                                                     },
                                                     error, host::OutputKind::Frame);
                if (!ok) ++failures[t];
            }
        });
    }
    for (std::thread &writer : writers) writer.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(failures[t], 0) << "thread " << t;
    int files = 0;
    for (const fs::directory_entry &entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        std::ifstream in(entry.path());
        std::string text;
        in >> text;
        EXPECT_EQ(text, name) << "a file holds another's bytes";
        EXPECT_EQ(fs::status(entry.path()).permissions(), fs::perms(0666 & ~mask)) << "not a new file's mode";
        ++files;
    }
    EXPECT_EQ(files, kThreads * kFiles) << "a temporary file was left, or a file is missing";
}

}  // namespace
}  // namespace dovu::test
