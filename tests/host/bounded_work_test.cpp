// SPDX-License-Identifier: BSD-2-Clause
// Work bounded by what a file holds.  A stream of pictures larger than
// dovuplay takes unless told is refused before anything is decoded; a
// sample too short to hold any frame of its format is a dropped frame,
// which is not decoded and which the outputs do not work on again.  Each
// file here is a few kilobytes that declares far more work than it holds;
// what is asserted is what was done, not how long it took.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "conformance/run_command.h"
#include "host/avi_builder.h"
#include "host/quicktime_builder.h"
#include "platform/four_character_code.h"
#include "support/temporary_folder.h"

namespace fs = std::filesystem;

namespace dovu::test {
namespace {

const std::string kPlayer = DOVU_DOVUPLAY;

std::size_t Lines(const std::string &text) { return std::count(text.begin(), text.end(), '\n'); }

std::string ReadFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The hashes of --md5's lines, checking that they number the frames 1, 2, ...
std::vector<std::string> Hashes(const std::string &md5) {
    std::vector<std::string> hashes;
    std::istringstream lines(md5);
    std::size_t number = 0;
    std::string hash;
    while (lines >> number >> hash) {
        EXPECT_EQ(number, hashes.size() + 1);
        hashes.push_back(hash);
    }
    return hashes;
}

class BoundedWork : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(scratch_.ok()); }
    std::string Path(const std::string &name) const { return scratch_.Path(name); }
    std::string Write(const std::string &name, const std::string &bytes) const { return scratch_.Write(name, bytes); }

    TemporaryFolder scratch_{"dovuplay-bounded"};
};

TEST_F(BoundedWork, PicturesOfMorePixelsThanAllowedAreRefused) {
    // Two empty Video 1 frames of 4100x4096, 16793600 pixels: a file of
    // some 300 bytes that asks for 50 MB a picture.
    StreamShape huge;
    huge.width = 4100;
    huge.height = 4096;
    huge.bitCount = 16;
    huge.compression = FourCharacterCode("CRAM").littleEndian();
    huge.colorsUsed = 0;
    huge.palette = {};
    const std::string file = Write("huge.avi", Avi(huge, Frame("") + Frame("")));
    for (const std::vector<std::string> &output :
         std::vector<std::vector<std::string>>{{"--md5"}, {"-o", Path("frames")}, {"--avi", Path("huge-out.avi")}}) {
        SCOPED_TRACE(output.front());
        std::vector<std::string> argv = {kPlayer, file};
        argv.insert(argv.end(), output.begin(), output.end());
        const CommandResult run = RunCommand(argv);
        EXPECT_EQ(run.exitStatus, 1);
        EXPECT_EQ(Lines(run.err), 1u) << run.err;
        EXPECT_NE(run.err.find("the picture size 4100x4096 is 16793600 pixels, more than the 16777216 dovuplay "
                               "takes unless told (--max-pixels N)"),
                  std::string::npos)
            << run.err;
        EXPECT_EQ(run.out, "");
    }
    EXPECT_FALSE(fs::exists(Path("frames")));
    EXPECT_FALSE(fs::exists(Path("huge-out.avi")));
    // --info decodes nothing, and describes it.
    EXPECT_EQ(RunCommand({kPlayer, file, "--info"}).exitStatus, 0);

    // --max-pixels moves the bound either way.
    StreamShape small;
    small.width = 64;
    small.height = 64;
    const std::string clip = Write("small.avi", Avi(small, Frame(std::string(64 * 64, '\1'))));
    const CommandResult under = RunCommand({kPlayer, clip, "--md5", "--max-pixels", "4095"});
    EXPECT_EQ(under.exitStatus, 1);
    EXPECT_NE(under.err.find("is 4096 pixels, more than the 4095"), std::string::npos) << under.err;
    EXPECT_EQ(RunCommand({kPlayer, clip, "--md5", "--max-pixels=4096"}).exitStatus, 0);
}

// A 64x64 picture, then 100 samples that hold no frame: empty ones, and
// ones of 1 to 99 bytes, shorter than a picture.  Each output puts out the
// first picture again without working on it again: -v tells the frames
// decoded.
TEST_F(BoundedWork, DroppedFramesAreNotWorkedOnAgain) {
    StreamShape shape;
    shape.width = 64;
    shape.height = 64;
    std::string movi = Frame(std::string(64 * 64, '\2'));
    for (int i = 0; i < 100; ++i) movi += Frame(i % 2 == 1 ? std::string() : std::string(1 + i, '\3'));
    const std::string clip = Write("dropped.avi", Avi(shape, movi));

    const CommandResult md5 = RunCommand({kPlayer, clip, "--md5", "-v"});
    ASSERT_EQ(md5.exitStatus, 0) << md5.err;
    const std::vector<std::string> hashes = Hashes(md5.out);
    ASSERT_EQ(hashes.size(), 101u);
    EXPECT_EQ(std::count(hashes.begin(), hashes.end(), hashes[0]), 101);
    EXPECT_NE(md5.err.find("note: " + clip + ": decoded 1 of 101 frames; 100 held no picture of their own"),
              std::string::npos)
        << md5.err;
    EXPECT_NE(md5.err.find("warning: " + clip +
                           " is damaged (frame 2 is shorter than a picture); played 101 frames, 50 of them incomplete"),
              std::string::npos)
        << md5.err;

    // The same PNG bytes, on one writer and on several.
    for (const char *threads : {"1", "4"}) {
        SCOPED_TRACE(std::string("--threads ") + threads);
        const std::string folder = Path(std::string("frames-") + threads);
        ASSERT_EQ(RunCommand({kPlayer, clip, "-o", folder, "--threads", threads}).exitStatus, 0);
        const std::string first = ReadFile(folder + "/frame-000001.png");
        EXPECT_GT(first.size(), 50u);
        std::size_t files = 0;
        for (const fs::directory_entry &entry : fs::directory_iterator(folder)) {
            ++files;
            EXPECT_TRUE(ReadFile(entry.path().string()) == first) << entry.path();
        }
        EXPECT_EQ(files, 101u);
    }

    // --avi: one picture and 100 dropped frames (empty chunks), which play
    // back as the picture before.
    ASSERT_EQ(RunCommand({kPlayer, clip, "--avi", Path("out.avi")}).exitStatus, 0);
    EXPECT_LT(fs::file_size(Path("out.avi")), 2u * 64 * 64 * 3) << "the picture is written once";
    const CommandResult back = RunCommand({kPlayer, Path("out.avi"), "--md5"});
    EXPECT_EQ(back.out, md5.out);
}

// Samples too short for their format: a Cinepak sample below its 10-byte
// header, uncompressed samples of a byte.  None is decoded; the picture
// stays the empty one, with one warning.
TEST_F(BoundedWork, SamplesTooShortForTheirFormatAreDroppedFrames) {
    StreamShape cinepak;
    cinepak.width = 320;
    cinepak.height = 240;
    cinepak.bitCount = 24;
    cinepak.compression = FourCharacterCode("cvid").littleEndian();
    cinepak.colorsUsed = 0;
    cinepak.palette = {};
    StreamShape colour = cinepak;
    colour.compression = 0;
    std::string nineBytes;
    std::string oneByte;
    for (int i = 0; i < 50; ++i) {
        nineBytes += Frame(std::string(9, '\1'));
        oneByte += Frame("\1");
    }
    qt::TrackShape raw;
    raw.width = 320;
    raw.height = 240;
    struct Case {
        const char *what;
        std::string file;
        const char *damage;
    };
    const Case cases[] = {
        {"Cinepak, 9 bytes a sample", Write("cinepak.avi", Avi(cinepak, nineBytes)),
         "frame 1 is too short to be a frame (9 bytes)"},
        {"24-bit AVI, 1 byte a sample", Write("colour.avi", Avi(colour, oneByte)), "frame 1 is shorter than a picture"},
        {"8-bit 'raw ', 1 byte a sample", Write("raw.mov", qt::Movie(raw, std::vector<std::string>(50, "\1"))),
         "frame 1 is shorter than a picture"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const CommandResult md5 = RunCommand({kPlayer, c.file, "--md5", "-v"});
        ASSERT_EQ(md5.exitStatus, 0) << md5.err;
        const std::vector<std::string> hashes = Hashes(md5.out);
        ASSERT_EQ(hashes.size(), 50u);
        EXPECT_EQ(std::count(hashes.begin(), hashes.end(), hashes[0]), 50);
        EXPECT_NE(md5.err.find("decoded 0 of 50 frames; 50 held no picture of their own"), std::string::npos)
            << md5.err;
        EXPECT_NE(md5.err.find(std::string("(") + c.damage + "); played 50 frames, 50 of them incomplete"),
                  std::string::npos)
            << md5.err;
        const CommandResult first = RunCommand({kPlayer, c.file, "--raw", "--frames", "1"});
        EXPECT_EQ(first.out, std::string(320 * 240 * 3, '\0'));
    }
}

}  // namespace
}  // namespace dovu::test
