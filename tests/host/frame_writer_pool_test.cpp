// SPDX-License-Identifier: BSD-2-Clause
// The pool of PNG writers: frames reach their places whole and in frame
// order whatever thread finishes first, and a failure ends the run with the
// frames before it kept and nothing half-written.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "output/frame_writer_pool.h"
#include "playback/player.h"

namespace dovu::test {
namespace {

namespace fs = std::filesystem;

// Small enough to compress quickly, yet wider than high, so swapped dimensions would show. One
// picture is 64 * 8 * 3 = 1536 bytes.
constexpr std::uint32_t kWidth = 64;
constexpr std::uint32_t kHeight = 8;

// The sum wraps to a byte: frame 6 starts at 42 and steps by 2 (42, 44, 46). Multiplying by the
// odd 7 gives each of the first 256 frame numbers a different first byte, so a frame stored under
// another's name cannot compare equal.
std::vector<std::uint8_t> Picture(std::uint32_t frame) {
    std::vector<std::uint8_t> picture(kWidth * kHeight * 3);
    for (std::size_t i = 0; i < picture.size(); ++i) {
        picture[i] = static_cast<std::uint8_t>(frame * 7 + i * (frame % 5 + 1));
    }
    return picture;
}

// Returns the pixels in the byte order Picture uses, or an empty vector when the file cannot be
// opened or decoded, which never equals a picture.
std::vector<std::uint8_t> ReadPngAsBgr(const std::string &path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    std::vector<std::uint8_t> pixels;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return pixels;
    // Set after the header is read, which fills in the file's own format, and before
    // PNG_IMAGE_SIZE, which depends on it.
    image.format = PNG_FORMAT_BGR;
    pixels.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) pixels.clear();
    return pixels;
}

class FrameWriterPoolThreads : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes running at the same time out of each other's
        // folders.
        folder_ = fs::path(::testing::TempDir()) / ("dovu-writer-pool-" + std::to_string(getpid()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    std::string FramePath(std::uint32_t frame) const { return (folder_ / host::FrameFileName(frame)).string(); }

    // The names in the folder, sorted; hidden (temporary) files included.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const fs::directory_entry &entry : fs::directory_iterator(folder_)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    // True when the folder holds exactly frames 1 to `count`, nothing else.
    bool HoldsFramesUpTo(std::uint32_t count, const std::vector<std::string> &names) const {
        if (names.size() != count) return false;
        for (std::uint32_t i = 0; i < count; ++i) {
            if (names[i] != host::FrameFileName(i + 1)) return false;
        }
        return true;
    }

    // The descriptors this process holds open.
    static std::size_t OpenDescriptors() {
        const fs::directory_iterator fds("/proc/self/fd");
        return static_cast<std::size_t>(std::distance(fds, fs::directory_iterator()));
    }

    fs::path folder_;
};

TEST_F(FrameWriterPoolThreads, FramesArriveWholeAndInOrder) {
    constexpr std::uint32_t kFrames = 60;
    host::FrameWriterPool pool(4, kWidth, kHeight, false);
    std::string error;
    for (std::uint32_t frame = 1; frame <= kFrames; ++frame) {
        // The picture is a temporary that dies at the end of this statement, so the pool may not
        // read through the pointer once Add has returned.
        ASSERT_TRUE(pool.Add(FramePath(frame), Picture(frame).data(), error)) << error;
        // Whatever the writers have done, what is in place runs from frame 1
        // without a gap (temporary files aside).
        std::vector<std::string> names = Names();
        std::erase_if(names, [](const std::string &name) { return name[0] == '.'; });
        EXPECT_TRUE(HoldsFramesUpTo(static_cast<std::uint32_t>(names.size()), names)) << frame;
        // The folder is listed before the count is read, so the two agree only if no frame moves
        // into place between calls to the pool.
        EXPECT_EQ(pool.framesWritten(), names.size());
    }
    ASSERT_TRUE(pool.Finish(error)) << error;
    EXPECT_EQ(pool.framesWritten(), kFrames);
    // Hidden names are not filtered out here: after Finish a leftover temporary file fails the
    // test.
    ASSERT_TRUE(HoldsFramesUpTo(kFrames, Names()));
    for (std::uint32_t frame = 1; frame <= kFrames; ++frame) {
        EXPECT_EQ(ReadPngAsBgr(FramePath(frame)), Picture(frame)) << frame;
    }
}

TEST_F(FrameWriterPoolThreads, AFailedFrameEndsTheRunWithTheFramesBeforeItKept) {
    struct Case {
        const char *what;
        // Goes to the pool and also picks how the frame fails: true sends it to a missing folder,
        // false puts a file in its place beforehand.
        bool replace;
        std::string expected;
    };
    const Case cases[] = {
        {"its folder is missing", true, "cannot write in "},
        {"it exists and may not be replaced", false, host::FrameFileName(6) + " exists; give -y to overwrite"},
    };
    // The second case's expected message spells out the same 6; change both together.
    constexpr std::uint32_t kFailing = 6;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        if (!c.replace) std::ofstream(FramePath(kFailing)) << "mine";
        std::string error;
        std::uint32_t written = 0;
        const std::size_t descriptors = OpenDescriptors();
        {
            host::FrameWriterPool pool(3, kWidth, kHeight, c.replace);
            bool ok = true;
            // Writing goes on in other threads, so a later Add may be the one to report frame 6's
            // failure; 40 frames leave room for that.
            for (std::uint32_t frame = 1; frame <= 40 && ok; ++frame) {
                const std::string path = frame == kFailing && c.replace
                                             ? (folder_ / "missing" / host::FrameFileName(frame)).string()
                                             : FramePath(frame);
                ok = pool.Add(path, Picture(frame).data(), error);
            }
            // Reached with ok still true only if no Add reported the failure; Finish must then do
            // so.
            if (ok) ok = pool.Finish(error);
            EXPECT_FALSE(ok);
            // Read inside the block, while the pool still exists; the checks on the folder and
            // descriptors wait until it is destroyed.
            written = pool.framesWritten();
            // Frames still in flight go with the pool, descriptors and all.
        }
        EXPECT_EQ(OpenDescriptors(), descriptors);
        EXPECT_NE(error.find(c.expected), std::string::npos) << error;
        EXPECT_EQ(written, kFailing - 1);
        std::vector<std::string> names = Names();
        if (!c.replace) {
            std::ifstream kept(FramePath(kFailing));
            EXPECT_EQ(std::string((std::istreambuf_iterator<char>(kept)), std::istreambuf_iterator<char>()), "mine");
            // The planted file is taken out of the list, so both cases must leave exactly frames 1
            // to 5.
            std::erase(names, host::FrameFileName(kFailing));
        }
        EXPECT_TRUE(HoldsFramesUpTo(kFailing - 1, names)) << ::testing::PrintToString(names);
    }
}

// Gone before Finish, as when the run stops early: the frames not moved in
// go, with their descriptors, and the ones in place stay.
TEST_F(FrameWriterPoolThreads, APoolGoneUnfinishedLeavesOnlyTheFramesMovedIn) {
    const std::size_t descriptors = OpenDescriptors();
    std::uint32_t written = 0;
    {
        host::FrameWriterPool pool(4, kWidth, kHeight, false);
        std::string error;
        for (std::uint32_t frame = 1; frame <= 8; ++frame) {
            ASSERT_TRUE(pool.Add(FramePath(frame), Picture(frame).data(), error)) << error;
        }
        // Depends on thread timing, anything from 0 to 8, so the folder is checked against this
        // count and not a fixed number.
        written = pool.framesWritten();
    }
    EXPECT_EQ(OpenDescriptors(), descriptors);
    const std::vector<std::string> names = Names();
    EXPECT_TRUE(HoldsFramesUpTo(written, names)) << ::testing::PrintToString(names);
}

}  // namespace
}  // namespace dovu::test
