// SPDX-License-Identifier: BSD-2-Clause
// Uncompressed frames of colour (16, 24 and 32 bits a pixel), which dovuplay
// shows as they are, with no module: ffmpeg's own files in both containers
// play as ffmpeg decodes them, dovuplay's own --avi plays back as its source
// played, and 5-6-5 pixels (which ffmpeg does not write into AVI) come from
// files made here.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "conformance/run_command.h"
#include "host/avi_builder.h"
#include "support/temporary_folder.h"

namespace dovu::test {
namespace {

const std::string kPlayer = DOVU_DOVUPLAY;
const std::string kSamples = DOVU_SAMPLES_DIR;

std::size_t Lines(const std::string &text) { return std::count(text.begin(), text.end(), '\n'); }

class ColourFrames : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(scratch_.ok()); }

    TemporaryFolder scratch_{"dovuplay-colour"};
};

// testsrc2 cut to an odd width, so that AVI's rows carry padding; ffmpeg writes
// the AVI files top-down and the movies' rows padded to an even length.
TEST_F(ColourFrames, FfmpegFilesPlayAsFfmpegDecodesThem) {
    if (!ProgramInPath("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
    struct Case {
        const char *pixelFormat;
        const char *container;
    };
    const Case cases[] = {{"rgb555le", "avi"}, {"bgr24", "avi"}, {"bgra", "avi"},
                          {"rgb555be", "mov"}, {"rgb24", "mov"}, {"argb", "mov"}};
    for (const Case &c : cases) {
        const std::string file = scratch_.Path(std::string(c.pixelFormat) + "." + c.container);
        SCOPED_TRACE(file);
        const CommandResult made = RunCommand({"ffmpeg", "-nostdin", "-v", "error", "-f", "lavfi", "-i",
                                               "testsrc2=size=38x24:rate=5,format=rgb24,crop=37:23:0:0", "-frames:v",
                                               "3", "-c:v", "rawvideo", "-pix_fmt", c.pixelFormat, file});
        ASSERT_EQ(made.exitStatus, 0) << made.err;
        const CommandResult theirs =
            RunCommand({"ffmpeg", "-nostdin", "-v", "error", "-i", file, "-f", "rawvideo", "-pix_fmt", "bgr24", "-"});
        ASSERT_EQ(theirs.exitStatus, 0) << theirs.err;
        ASSERT_EQ(theirs.out.size(), 3u * 37 * 23 * 3);
        const CommandResult ours = RunCommand({kPlayer, file, "--raw"});
        ASSERT_EQ(ours.exitStatus, 0) << ours.err;
        EXPECT_TRUE(ours.out == theirs.out);
        const CommandResult info = RunCommand({kPlayer, file, "--info"});
        EXPECT_NE(info.out.find("module: uncompressed, shown as it is\n"), std::string::npos) << info.out;
    }
}

// The AVI that --avi writes (24-bit, bottom-up) plays back as its source.
TEST_F(ColourFrames, OurOwnAviPlaysBackAsItsSource) {
    for (const char *sample : {"cvid-pcm-64x48.avi", "rgb-odd-37x23.avi", "qt-raw-37x23.mov"}) {
        SCOPED_TRACE(sample);
        const std::string source = kSamples + "/" + sample;
        const std::string copy = scratch_.Path(std::string(sample) + ".avi");
        const CommandResult converted = RunCommand({kPlayer, source, "--avi", copy});
        ASSERT_EQ(converted.exitStatus, 0) << converted.err;
        const CommandResult original = RunCommand({kPlayer, source, "--raw"});
        const CommandResult back = RunCommand({kPlayer, copy, "--raw"});
        ASSERT_EQ(back.exitStatus, 0) << back.err;
        EXPECT_GT(back.out.size(), 0u);
        EXPECT_TRUE(back.out == original.out);
    }
}

// 3x2 pictures of 16-bit pixels, by BI_BITFIELDS masks or plain BI_RGB, in
// both row orders: 5 and 6-bit channels widened by repeating their top bits.
TEST_F(ColourFrames, SixteenBitPixelsByTheirMasks) {
    // Rows as stored bottom-up: the bottom row, then the top row, each 6
    // bytes padded to 8.
    auto rows = [](std::vector<std::uint16_t> bottom, std::vector<std::uint16_t> top, bool topDown) {
        if (topDown) std::swap(bottom, top);
        std::string bytes;
        for (const std::vector<std::uint16_t> *row : {&bottom, &top}) {
            for (std::uint16_t pixel : *row) bytes += Le16(pixel);
            bytes += std::string(2, '\0');
        }
        return bytes;
    };
    struct Case {
        const char *what;
        std::uint32_t compression;
        std::vector<std::uint32_t> masks;  // red, green, blue
        std::vector<std::uint16_t> top, bottom;
        std::string picture;  // blue, green, red; top row first
    };
    const std::string primaries = std::string("\0\0\xff\0\xff\0\xff\0\0", 9);
    const Case cases[] = {
        {"5-6-5",
         3,
         {0xF800, 0x07E0, 0x001F},
         {0xF800, 0x07E0, 0x001F},
         {0x0000, 0xFFFF, 0x8410},
         primaries + std::string("\0\0\0\xff\xff\xff\x84\x82\x84", 9)},
        {"5-5-5 by masks",
         3,
         {0x7C00, 0x03E0, 0x001F},
         {0x7C00, 0x03E0, 0x001F},
         {0x0000, 0x7FFF, 0xC210},
         primaries + std::string("\0\0\0\xff\xff\xff\x84\x84\x84", 9)},
        {"5-5-5",
         0,
         {},
         {0x7C00, 0x03E0, 0x001F},
         {0x0000, 0x7FFF, 0x4210},
         primaries + std::string("\0\0\0\xff\xff\xff\x84\x84\x84", 9)},
    };
    for (const Case &c : cases) {
        for (bool topDown : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (topDown ? ", top-down" : ", bottom-up"));
            StreamShape shape;
            shape.width = 3;
            shape.height = topDown ? -2 : 2;
            shape.bitCount = 16;
            shape.compression = c.compression;
            shape.colorsUsed = 0;
            shape.palette = c.masks;  // the three words after the header
            const std::string file = scratch_.Write("pixels.avi", Avi(shape, Frame(rows(c.bottom, c.top, topDown))));
            const CommandResult run = RunCommand({kPlayer, file, "--raw"});
            EXPECT_EQ(run.exitStatus, 0) << run.err;
            EXPECT_EQ(run.out, c.picture);
        }
    }

    // Masks of another layout (4-4-4) are no format that is shown as it is.
    StreamShape other;
    other.bitCount = 16;
    other.compression = 3;
    other.colorsUsed = 0;
    other.palette = {0x0F00, 0x00F0, 0x000F};
    const CommandResult refused =
        RunCommand({kPlayer, scratch_.Write("other.avi", Avi(other, Frame(std::string(16, '\0')))), "--raw"});
    EXPECT_EQ(refused.exitStatus, 1);
    EXPECT_EQ(Lines(refused.err), 1u) << refused.err;
    EXPECT_NE(refused.err.find("no module decodes bitfields (3)"), std::string::npos) << refused.err;
}

}  // namespace
}  // namespace dovu::test
