// SPDX-License-Identifier: BSD-2-Clause
// The conformance table: each row plays its sample through dovuplay --raw
// and compares every picture with ffmpeg's decoding (or with an expected
// file, for rows where the two differ by design and say why).
#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>

#include "conformance/conformance_rows.h"
#include "conformance/run_command.h"

namespace dovu::test {
namespace {

// Plays each table row's sample through the player and compares the raw BGR bytes with a
// reference, which is either an unpacked expected file or ffmpeg's output, shifted per channel if
// the row asks for it. AllRows supplies the rows as test parameters, RunCommand runs both
// programs, and the comparison is byte for byte. The size read from the player's --info output
// serves only to turn a mismatch into a frame, position and channel in DescribeDifference. A
// separate test checks the row parser without running a program.
const std::string kSamples = std::string(DOVU_SOURCE_DIR) + "/samples";

std::vector<ConformanceRow> AllRows() {
    // The tables are read on the first call and kept; each call returns a copy.
    static const std::vector<ConformanceRow> rows =
        ReadConformanceRows(std::string(DOVU_SOURCE_DIR) + "/tests/conformance/cases");
    return rows;
}

bool ReadGzip(const std::string &path, std::string &out) {
    gzFile file = gzopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    char buffer[65536];
    int got = 0;
    while ((got = gzread(file, buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<std::size_t>(got));
    // gzread gives 0 at the end of the data and a negative number on an error. After an error, out
    // may already hold part of the file.
    const bool ok = got == 0;
    gzclose(file);
    return ok;
}

struct PictureSize {
    unsigned width = 0;
    unsigned height = 0;
};

PictureSize SizeFromInfo(const std::string &info) {
    PictureSize size;
    std::istringstream in(info);
    std::string line;
    while (std::getline(in, line)) {
        // Without a matching line the size stays 0 by 0, which DescribeDifference answers with "no
        // picture size".
        if (line.rfind("size: ", 0) == 0) std::sscanf(line.c_str(), "size: %ux%u", &size.width, &size.height);
    }
    return size;
}

// Where and how much two BGR24 streams of one picture size differ.
std::string DescribeDifference(const std::string &ours, const std::string &theirs, PictureSize size) {
    std::ostringstream text;
    // Three bytes per pixel with no row padding. Widening the first factor keeps the product from
    // being computed in unsigned int.
    const std::size_t picture = std::size_t{size.width} * size.height * 3;
    // The divisions and remainders below need a picture size other than zero.
    if (picture == 0) return "no picture size";
    if (ours.size() != theirs.size()) {
        text << "dovuplay gave " << ours.size() << " bytes (" << ours.size() / picture << " pictures of " << size.width
             << "x" << size.height << "), the reference " << theirs.size() << " bytes (" << theirs.size() / picture
             << " pictures). ";
    }
    // Only the shared length is compared byte by byte; a difference in length has been described
    // above.
    const std::size_t common = std::min(ours.size(), theirs.size());
    std::size_t differing = 0;
    std::size_t first = common;
    int largest = 0;
    double squared = 0;
    for (std::size_t i = 0; i < common; ++i) {
        // Going through unsigned char keeps the values in 0 to 255. With a signed char, 255
        // against 0 would count as a difference of 1.
        const int delta = static_cast<unsigned char>(ours[i]) - static_cast<unsigned char>(theirs[i]);
        if (delta == 0) continue;
        if (differing++ == 0) first = i;
        largest = std::max(largest, std::abs(delta));
        squared += double(delta) * delta;
    }
    if (differing > 0) {
        // For 4 by 2 pictures of 24 bytes, a first difference at byte 31 is in frame index 1,
        // shown as frame 2. The remainder 7 is pixel 2, so x 2, y 0, and 31 % 3 = 1 names green.
        // The channel can be taken from the whole offset because a picture's length is a multiple
        // of three.
        const std::size_t frame = first / picture;
        const std::size_t pixel = (first % picture) / 3;
        static const char *kChannels[] = {"blue", "green", "red"};
        // The PSNR is taken over all compared bytes, not just the differing ones: if each is off
        // by 1, it is 10 * log10(65025), about 48.1 dB. At least one byte differs here, so squared
        // is not zero.
        text << differing << " of " << common << " bytes differ, by at most " << largest << "; the first in frame "
             << frame + 1 << " at x " << pixel % size.width << ", y " << pixel / size.width << " ("
             << kChannels[first % 3] << "): ours " << int(static_cast<unsigned char>(ours[first])) << ", reference "
             << int(static_cast<unsigned char>(theirs[first])) << "; PSNR "
             << 10 * std::log10(255.0 * 255.0 * common / squared) << " dB";
    }
    return text.str();
}

class Conformance : public ::testing::TestWithParam<ConformanceRow> {};

TEST_P(Conformance, Matches) {
    const ConformanceRow &row = GetParam();
    SCOPED_TRACE(row.table + ":" + std::to_string(row.line) + ": " + row.sample);
    // This must come before the row is used: a row with an unknown mode keeps the default Ffmpeg
    // and would otherwise be compared as if it had asked for that.
    ASSERT_TRUE(row.problem.empty()) << row.problem;
    const std::string sample = kSamples + "/" + row.sample;
    ASSERT_TRUE(std::filesystem::is_regular_file(sample)) << sample << " is missing";

    const CommandResult info = RunCommand({DOVU_DOVUPLAY, "--info", sample});
    ASSERT_EQ(info.exitStatus, 0) << info.err;
    const PictureSize size = SizeFromInfo(info.out);
    std::vector<std::string> play = {DOVU_DOVUPLAY, "--raw", sample};
    // Inserted right after the program name, ahead of --raw and the sample.
    if (row.colour == ColourConversion::System) play.insert(play.begin() + 1, "--system-colour");
    const CommandResult ours = RunCommand(play);
    ASSERT_EQ(ours.exitStatus, 0) << "dovuplay --raw failed: " << ours.err;

    std::string reference;
    if (row.mode == CompareMode::Expected) {
        const std::string path = kSamples + "/expected/" + row.expected;
        ASSERT_TRUE(ReadGzip(path, reference)) << "cannot read " << path;
    } else {
        // ffmpeg is a dependency of this test: without it the test fails.
        ASSERT_TRUE(ProgramInPath("ffmpeg")) << "ffmpeg is not installed; the conformance table needs it "
                                                "(Debian: apt-get install ffmpeg)";
        // Passthrough keeps ffmpeg from repeating or dropping frames to hold a rate, so that
        // pictures line up one to one. The bgr24 format gives the byte order compared here, and
        // the final "-" sends it to standard output.
        const CommandResult ffmpeg =
            RunCommand({"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-i", sample, "-fps_mode",
                        "passthrough", "-f", "rawvideo", "-pix_fmt", "bgr24", "-"});
        ASSERT_EQ(ffmpeg.exitStatus, 0) << "ffmpeg failed: " << ffmpeg.err;
        reference = ffmpeg.out;
        if (row.mode == CompareMode::FfmpegOffset) {
            for (std::size_t i = 0; i < reference.size(); ++i) {
                // Raw bgr24 repeats blue, green, red, so i % 3 picks the channel's offset. Results
                // are clamped, not wrapped: with 1,-1,1 the bytes 255, 0, 10 become 255, 0, 11.
                const int value = static_cast<unsigned char>(reference[i]) + row.offset[i % 3];
                reference[i] = static_cast<char>(std::clamp(value, 0, 255));
            }
        }
    }
    // Two empty streams would compare as equal, so an empty result has to fail by itself.
    ASSERT_FALSE(ours.out.empty()) << "dovuplay gave no pictures";
    // Compared as a bool so that a failure prints the description and not the raw picture data.
    // The description is built only on a mismatch.
    EXPECT_TRUE(ours.out == reference) << DescribeDifference(ours.out, reference, size);
}

INSTANTIATE_TEST_SUITE_P(Samples, Conformance, ::testing::ValuesIn(AllRows()),
                         [](const ::testing::TestParamInfo<ConformanceRow> &info) { return info.param.testName; });
// googletest fails a parameterized suite that ends up with no tests; this lets the table be empty.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(Conformance);

// The table's own rules: bad rows are reported, not skipped.
TEST(ConformanceTable, RowsAreParsedAndBadOnesNamed) {
    struct Case {
        const char *line;
        CompareMode mode;
        bool usable;
    };
    const Case cases[] = {
        {"a.avi\tffmpeg", CompareMode::Ffmpeg, true},
        {"a.avi\tffmpeg\t", CompareMode::Ffmpeg, true},
        {"a.avi\texpected:a.bgr.gz\tbecause", CompareMode::Expected, true},
        {"a.avi\texpected:a.bgr.gz", CompareMode::Expected, false},
        {"a.avi\tffmpeg-offset:1,-1,1\tbecause", CompareMode::FfmpegOffset, true},
        {"a.avi\tffmpeg-offset:1,-1\tbecause", CompareMode::FfmpegOffset, false},
        {"a.avi\tpsnr\tbecause", CompareMode::Ffmpeg, false},
        {"a.avi", CompareMode::Ffmpeg, false},
        {"../a.avi\tffmpeg", CompareMode::Ffmpeg, false},
        {"a.avi\tstream\tffmpeg", CompareMode::Ffmpeg, true},
        {"a.avi\tsystem\texpected:a.bgr.gz\tbecause", CompareMode::Expected, true},
        {"a.avi\tsystem", CompareMode::Ffmpeg, false},
    };
    for (const Case &c : cases) {
        const ConformanceRow row = ParseConformanceRow(c.line);
        EXPECT_EQ(row.problem.empty(), c.usable) << c.line << ": " << row.problem;
        // The mode of a refused row is not checked, as parsing can stop before it is set:
        // "a.avi\tsystem" returns with the default.
        if (c.usable) {
            EXPECT_EQ(row.mode, c.mode) << c.line;
        }
    }
    // The differing values 1, -1 and 2 would show offsets stored in the wrong order.
    const ConformanceRow offset = ParseConformanceRow("a.avi\tffmpeg-offset:1,-1,2\twhy");
    EXPECT_EQ(offset.offset, (std::array<int, 3>{1, -1, 2}));
    EXPECT_EQ(offset.colour, ColourConversion::Stream);
    EXPECT_EQ(ParseConformanceRow("a.avi\tsystem\tffmpeg").colour, ColourConversion::System);
}

}  // namespace
}  // namespace dovu::test
