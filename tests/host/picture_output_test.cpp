// SPDX-License-Identifier: BSD-2-Clause
// What the player writes: PNG pixels read back as they went in, and the
// frames a contact sheet shows.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "conformance/run_command.h"
#include "output/contact_sheet.h"
#include "output/png_writer.h"

namespace dovu::test {
namespace {

using host::PngEncoder;

// Reads an 8-bit RGB PNG back into blue, green, red rows.
std::vector<std::uint8_t> ReadPngAsBgr(std::FILE *in, std::uint32_t &width, std::uint32_t &height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    std::vector<std::uint8_t> pixels;
    if (!png_image_begin_read_from_stdio(&image, in)) return pixels;
    image.format = PNG_FORMAT_BGR;
    width = image.width;
    height = image.height;
    pixels.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) pixels.clear();
    return pixels;
}

// Pictures that take each row filter: rows unlike the row above, rows
// equal to it (the first row never is), one pixel, one column; small and
// large ones.
std::vector<std::uint8_t> TestPicture(std::uint32_t width, std::uint32_t height, std::uint32_t repeatEvery) {
    std::vector<std::uint8_t> picture(std::size_t{width} * height * 3);
    const std::size_t stride = std::size_t{width} * 3;
    for (std::size_t y = 0; y < height; ++y) {
        const std::size_t source = repeatEvery > 1 ? y / repeatEvery : y;
        for (std::size_t i = 0; i < stride; ++i) {
            picture[y * stride + i] = static_cast<std::uint8_t>(source * 91 + i * 37 + 11);
        }
    }
    return picture;
}

struct PictureCase {
    std::uint32_t width;
    std::uint32_t height;
    std::uint32_t repeatEvery;
};
// 600x200 is past the size where the encoder takes its faster level.
constexpr PictureCase kPictureCases[] = {{5, 3, 1},    {1, 1, 1},    {1, 9, 3},    {37, 23, 2},
                                         {640, 48, 8}, {16, 16, 16}, {600, 200, 4}};

TEST(PngWriter, PixelsReadBackInThePictureLayout) {
    PngEncoder encoder;  // one encoder for every case, as a writer thread keeps it
    for (const PictureCase &shape : kPictureCases) {
        SCOPED_TRACE(std::to_string(shape.width) + "x" + std::to_string(shape.height));
        const std::vector<std::uint8_t> picture = TestPicture(shape.width, shape.height, shape.repeatEvery);
        std::FILE *file = std::tmpfile();
        ASSERT_NE(file, nullptr);
        std::string error;
        ASSERT_TRUE(encoder.Encode(shape.width, shape.height, picture.data(), error)) << error;
        ASSERT_TRUE(encoder.Write(file, error)) << error;
        std::rewind(file);
        std::uint32_t readWidth = 0;
        std::uint32_t readHeight = 0;
        EXPECT_EQ(ReadPngAsBgr(file, readWidth, readHeight), picture);
        EXPECT_EQ(readWidth, shape.width);
        EXPECT_EQ(readHeight, shape.height);
        std::fclose(file);
    }
}

// ffmpeg, the other reader the files must please, decodes them to the same pixels.
TEST(PngWriter, FfmpegReadsTheFilesBack) {
    ASSERT_TRUE(ProgramInPath("ffmpeg")) << "ffmpeg is not installed (Debian: apt-get install ffmpeg)";
    // Named by the process: test runs of other build trees share the folder.
    const std::string stem = ::testing::TempDir() + "/dovu-png-writer-test-" + std::to_string(getpid());
    const std::string png = stem + ".png";
    const std::string raw = stem + ".bgr";
    for (const PictureCase &shape : kPictureCases) {
        SCOPED_TRACE(std::to_string(shape.width) + "x" + std::to_string(shape.height));
        const std::vector<std::uint8_t> picture = TestPicture(shape.width, shape.height, shape.repeatEvery);
        std::FILE *file = std::fopen(png.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::string error;
        ASSERT_TRUE(host::WritePng(file, shape.width, shape.height, picture.data(), error)) << error;
        std::fclose(file);
        const CommandResult decoded = RunCommand({"ffmpeg", "-nostdin", "-v", "error", "-y", "-i", png, "-f",
                                                  "rawvideo", "-pix_fmt", "bgr24", raw});
        ASSERT_EQ(decoded.exitStatus, 0) << decoded.err;
        EXPECT_TRUE(decoded.err.empty()) << decoded.err;
        std::ifstream in(raw, std::ios::binary);
        const std::vector<std::uint8_t> pixels((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(pixels, picture);
    }
    std::remove(png.c_str());
    std::remove(raw.c_str());
}

TEST(ContactSheet, ShowsTheFirstTheLastAndEvenlyBetween) {
    struct Case {
        std::uint32_t first;
        std::uint32_t last;
        std::uint32_t cells;
        std::vector<std::uint32_t> expected;
    };
    const Case cases[] = {
        {1, 1, 12, {1}},
        {1, 5, 12, {1, 2, 3, 4, 5}},
        {1, 12, 12, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
        {1, 100, 4, {1, 34, 67, 100}},
        {10, 20, 3, {10, 15, 20}},
        {5, 4, 3, {}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(host::SheetFrameNumbers(c.first, c.last, c.cells), c.expected) << c.first << ".." << c.last;
    }
}

TEST(ContactSheet, PlacesEachPictureWhole) {
    // A 2x1 picture grows by whole factors; its two colours fill their halves.
    const std::vector<std::uint8_t> picture = {10, 20, 30, 40, 50, 60};
    host::ContactSheet sheet(2, 1, 1);
    sheet.Add(picture.data(), 7);
    ASSERT_GT(sheet.width(), 2u);
    const auto pixel = [&](std::uint32_t x, std::uint32_t y) {
        const std::uint8_t *p = sheet.pixels().data() + (std::size_t{y} * sheet.width() + x) * 3;
        return std::vector<std::uint8_t>{p[0], p[1], p[2]};
    };
    // The picture starts after the 8-pixel margin.
    EXPECT_EQ(pixel(8, 8), (std::vector<std::uint8_t>{10, 20, 30}));
    const std::uint32_t half = (sheet.width() - 16) / 2;
    EXPECT_EQ(pixel(8 + half - 1, 8), (std::vector<std::uint8_t>{10, 20, 30}));
    EXPECT_EQ(pixel(8 + half, 8), (std::vector<std::uint8_t>{40, 50, 60}));
}

}  // namespace
}  // namespace dovu::test
