// What the player writes: PNG pixels read back as they went in, and the
// frames a contact sheet shows.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <vector>

#include "host/contact_sheet.h"
#include "host/png_writer.h"

namespace dovu::test {
namespace {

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

TEST(PngWriter, PixelsReadBackInThePictureLayout) {
    const std::uint32_t width = 5;
    const std::uint32_t height = 3;
    std::vector<std::uint8_t> picture(width * height * 3);
    for (std::size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<std::uint8_t>(i * 37 + 11);
    std::FILE *file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    std::string error;
    ASSERT_TRUE(host::WritePng(file, width, height, picture.data(), error)) << error;
    std::rewind(file);
    std::uint32_t readWidth = 0;
    std::uint32_t readHeight = 0;
    EXPECT_EQ(ReadPngAsBgr(file, readWidth, readHeight), picture);
    EXPECT_EQ(readWidth, width);
    EXPECT_EQ(readHeight, height);
    std::fclose(file);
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
