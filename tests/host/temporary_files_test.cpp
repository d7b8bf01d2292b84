// SPDX-License-Identifier: BSD-2-Clause
// Output files on their way, unnamed where the file system allows it and
// under a hidden name where it does not (forced here, as a file system
// without unnamed files would): nothing shows at the final name until the
// file is whole, an existing file is replaced only when asked and then
// whole, nothing is left behind, and the file gets a new file's mode.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "output/output_files.h"
#include "output/temporary_files.h"
#include "support/temporary_folder.h"

namespace fs = std::filesystem;

namespace dovu::test {
namespace {

using host::TemporaryFile;
using host::TemporaryNaming;

// Pairs a way of naming with the words SCOPED_TRACE prints, so that a failure inside a loop over
// kNamings tells which pass it came from.
struct Naming {
    const char *what;
    TemporaryNaming naming;
};
const Naming kNamings[] = {
    {"unnamed where possible", TemporaryNaming::UnnamedWherePossible},
    {"named", TemporaryNaming::Named},
};

// Sorted because a directory iterator gives its entries in no set order. Hidden names are listed
// too, so a temporary file left behind shows up in every comparison made with this.
std::vector<std::string> Names(const fs::path &folder) {
    std::vector<std::string> names;
    for (const fs::directory_entry &entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A file that cannot be opened reads as an empty string, so comparing with non-empty text also
// fails when the file is missing.
std::string Contents(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Makes a single write call without a retry: a short count fails just as -1 does. The callers pass
// only a few bytes.
bool WriteAll(int fd, const std::string &bytes) {
    return write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}

// The folder while the file is being written: empty for an unnamed file,
// the hidden name alone for a named one.
std::vector<std::string> WhileWriting(const TemporaryFile &file) {
    if (file.name().empty()) return {};
    return {fs::path(file.name()).filename().string()};
}

TEST(TemporaryFiles, NothingIsAtTheFinalNameUntilTheFileIsWhole) {
    for (const Naming &n : kNamings) {
        SCOPED_TRACE(n.what);
        const TemporaryFolder scratch("dovu-temporary-files");
        ASSERT_TRUE(scratch.ok());
        const std::string path = scratch.Path("frame.png");
        TemporaryFile file;
        ASSERT_TRUE(file.Create(path, n.naming)) << std::strerror(errno);
        // Only the Named pass can insist on a name. The other may get one or not, depending on the
        // file system, so WhileWriting takes its expectation from the file itself.
        if (n.naming == TemporaryNaming::Named) {
            EXPECT_FALSE(file.name().empty());
        }
        ASSERT_TRUE(WriteAll(file.descriptor(), "whole"));
        EXPECT_EQ(Names(scratch.path()), WhileWriting(file));
        ASSERT_EQ(file.Finish(path, false, false), 0);
        // Finish gives the file up: once it is in place the object no longer holds one, and its
        // destructor has nothing to discard.
        EXPECT_FALSE(file.exists());
        EXPECT_EQ(Names(scratch.path()), std::vector<std::string>{"frame.png"});
        EXPECT_EQ(Contents(path), "whole");
    }
}

TEST(TemporaryFiles, AnExistingFileIsReplacedOnlyWhenAskedAndThenWhole) {
    // `expected` is what Finish returns, 0 or an errno value handed back directly; `left` is what
    // the final name holds afterwards.
    struct Case {
        const char *what;
        bool replace;
        int expected;
        const char *left;
    };
    const Case cases[] = {
        {"kept without replace", false, EEXIST, "mine"},
        {"replaced with replace", true, 0, "new"},
    };
    for (const Naming &n : kNamings) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(n.what) + ", " + c.what);
            const TemporaryFolder scratch("dovu-temporary-files");
            ASSERT_TRUE(scratch.ok());
            const std::string path = scratch.Write("frame.png", "mine");
            // A reader of the old file keeps reading it whole: it is replaced
            // by another file, never rewritten in place.
            std::ifstream reader(path, std::ios::binary);
            TemporaryFile file;
            ASSERT_TRUE(file.Create(path, n.naming)) << std::strerror(errno);
            ASSERT_TRUE(WriteAll(file.descriptor(), "new"));
            EXPECT_EQ(Contents(path), "mine") << "the old file changed before the new one was whole";
            EXPECT_EQ(file.Finish(path, c.replace, false), c.expected);
            EXPECT_EQ(Contents(path), c.left);
            // The stream was opened before Finish and is first read here. It stays bound to the
            // old file even when the path already leads to the new one, so it yields "mine" in
            // both cases; writing into the existing file would show "new".
            EXPECT_EQ(std::string((std::istreambuf_iterator<char>(reader)), std::istreambuf_iterator<char>()), "mine");
            // `file` is still alive here, so a refused Finish must itself have removed the hidden
            // name; the destructor has not run yet.
            EXPECT_EQ(Names(scratch.path()), std::vector<std::string>{"frame.png"}) << "a hidden file was left";
        }
    }
}

TEST(TemporaryFiles, ADiscardedFileLeavesNothingAndClosesItsDescriptor) {
    for (const Naming &n : kNamings) {
        SCOPED_TRACE(n.what);
        const TemporaryFolder scratch("dovu-temporary-files");
        ASSERT_TRUE(scratch.ok());
        const std::string path = scratch.Path("frame.png");
        // Kept outside the block because the number is still needed once both objects are gone.
        int fd = -1;
        {
            TemporaryFile file;
            ASSERT_TRUE(file.Create(path, n.naming)) << std::strerror(errno);
            fd = file.descriptor();
            ASSERT_TRUE(WriteAll(fd, "half"));
            // Moved on, as a pool's slot takes it; discarded when it goes.
            TemporaryFile slot = std::move(file);
            // The move must empty the source: if both objects held the descriptor, both would
            // close it and remove the name when the block ends.
            EXPECT_FALSE(file.exists());
            EXPECT_EQ(slot.descriptor(), fd);
        }
        // F_GETFD fails with -1 on a closed descriptor. Nothing is opened between the end of the
        // block and this call, so the number cannot have been given out again.
        EXPECT_EQ(fcntl(fd, F_GETFD), -1) << "the descriptor stayed open";
        EXPECT_TRUE(Names(scratch.path()).empty());
    }
}

TEST(TemporaryFiles, AFinishedFileHasTheModeANewFileGets) {
    struct Mask {
        const char *what;
        mode_t mask;
    };
    const Mask masks[] = {{"umask 000", 0}, {"umask 027", 027}};
    // The mask belongs to the whole process and umask returns the previous one while setting the
    // new, so the old value is kept here to be put back after the loops.
    const mode_t before = umask(0);
    for (const auto &[what, mask] : masks) {
        umask(mask);
        for (const Naming &n : kNamings) {
            SCOPED_TRACE(std::string(n.what) + ", " + what);
            const TemporaryFolder scratch("dovu-temporary-files");
            ASSERT_TRUE(scratch.ok());
            const std::string path = scratch.Path("frame.png");
            TemporaryFile file;
            ASSERT_TRUE(file.Create(path, n.naming)) << std::strerror(errno);
            ASSERT_EQ(file.Finish(path, false, false), 0);
            // With mask 027 this is 0666 & ~027 = 0640, and with 0 it is 0666. A file left with
            // the 0600 that mkstemp gives would fail under both.
            EXPECT_EQ(fs::status(path).permissions(), fs::perms(0666 & ~mask));
        }
    }
    umask(before);
}

TEST(TemporaryFiles, ConcurrentWritersEachFinishTheirOwnFiles) {
    for (const Naming &n : kNamings) {
        SCOPED_TRACE(n.what);
        const TemporaryFolder scratch("dovu-temporary-files");
        ASSERT_TRUE(scratch.ok());
        const fs::path &folder = scratch.path();
        // The mask can only be read by setting it, so it is read and restored before the threads
        // start; a file created in between would get the wrong mode.
        const mode_t mask = umask(0);
        umask(mask);
        constexpr int kThreads = 4;
        constexpr int kFiles = 50;
        std::vector<std::thread> writers;
        // One element per thread: each writer touches only its own, so no lock is needed, and the
        // counts are read only after the joins.
        std::vector<int> failures(kThreads, 0);
        for (int t = 0; t < kThreads; ++t) {
            // `t` is copied because the loop changes it while the thread runs. The rest is shared
            // by reference and outlives the threads, which are joined below.
            writers.emplace_back([&, t] {
                for (int i = 0; i < kFiles; ++i) {
                    const std::string name = std::to_string(t) + "-" + std::to_string(i);
                    const std::string path = (folder / name).string();
                    std::string error;
                    TemporaryFile temporary;
                    // The move runs only if the write succeeded. Each file holds its own name as
                    // text, such as "2-17", which lets the check below spot swapped contents.
                    const bool ok =
                        host::WriteTemporaryFile(
                            path, [&](std::FILE *out, std::string &) { return std::fputs(name.c_str(), out) >= 0; },
                            temporary, error, n.naming) &&
                        host::MoveIntoPlace(temporary, path, false, error, host::OutputKind::Frame);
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
        // 4 threads times 50 files make 200 entries; a leftover hidden file raises the count and a
        // lost one lowers it.
        EXPECT_EQ(files, kThreads * kFiles) << "a temporary file was left, or a file is missing";
    }
}

}  // namespace
}  // namespace dovu::test
