// SPDX-License-Identifier: BSD-2-Clause
// Palette PNGs: the lookup gives each colour of a palette an index of that
// colour, the encoder writes indices only when every colour has one, and
// dovuplay's frames of 8-bit streams read back (libpng, ffmpeg) as --raw's
// pictures, in files no larger than ffmpeg's own.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "conformance/run_command.h"
#include "output/palette_lookup.h"
#include "output/png_writer.h"
#include "support/temporary_folder.h"

namespace fs = std::filesystem;

namespace dovu::test {
namespace {

using Palette = std::array<PaletteEntry, 256>;
using host::PaletteLookup;

std::string ReadFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A PNG file's colour type (IHDR's tenth byte), -1 when it has no IHDR.
int ColourType(const std::string &png) { return png.size() > 25 ? static_cast<unsigned char>(png[25]) : -1; }

std::vector<std::uint8_t> ReadPngAsBgr(const std::string &png) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    std::vector<std::uint8_t> pixels;
    if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) return pixels;
    image.format = PNG_FORMAT_BGR;
    pixels.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) pixels.clear();
    return pixels;
}

Palette RandomPalette(std::uint32_t seed) {
    std::mt19937 random(seed);
    Palette palette{};
    for (PaletteEntry &entry : palette) {
        const std::uint32_t bits = random();
        entry = {static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8),
                 static_cast<std::uint8_t>(bits >> 16), 0};
    }
    return palette;
}

std::vector<std::uint8_t> Pixel(const PaletteEntry &entry) { return {entry.blue, entry.green, entry.red}; }

struct PaletteCase {
    const char *name;
    Palette palette;
    std::uint32_t entries;  // the PLTE's entries: 1 past the highest index a colour gets
};

std::vector<PaletteCase> PaletteCases() {
    std::vector<PaletteCase> cases;
    cases.push_back({"256 colours at random", RandomPalette(1), 256});
    cases.push_back({"all black", Palette{}, 1});
    Palette sixteen{};
    for (std::uint8_t i = 0; i < 16; ++i) sixteen[i] = {static_cast<std::uint8_t>(16 * i + 15), i, 200, 0};
    cases.push_back({"16 colours, then black padding (a 17th colour)", sixteen, 17});
    Palette twice = RandomPalette(2);
    twice[200] = twice[5];
    twice[255] = twice[0];
    cases.push_back({"colours twice: the first index of each", twice, 255});
    Palette ramp{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        ramp[i] = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i), 0};
    }
    cases.push_back({"grey ramp", ramp, 256});
    Palette oneBit{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        oneBit[i] = {static_cast<std::uint8_t>(i & 0x80), static_cast<std::uint8_t>(i << 1 & 0xFE),
                     static_cast<std::uint8_t>(i >> 7), 0};
    }
    cases.push_back({"colours a bit apart", oneBit, 256});
    return cases;
}

TEST(PaletteLookup, EveryColourToItsFirstIndexAndOthersRefused) {
    for (const PaletteCase &c : PaletteCases()) {
        SCOPED_TRACE(c.name);
        const PaletteLookup lookup(c.palette);
        ASSERT_TRUE(lookup.usable());
        EXPECT_EQ(lookup.entryCount(), c.entries);
        for (std::uint32_t i = 0; i < 256; ++i) {
            // One pixel alone, in a buffer of exactly its 3 bytes.
            const std::vector<std::uint8_t> pixel = Pixel(c.palette[i]);
            std::uint8_t index = 0;
            ASSERT_TRUE(lookup.Map(pixel.data(), 1, &index)) << "entry " << i;
            EXPECT_LT(index, lookup.entryCount());
            EXPECT_EQ(Pixel(c.palette[index]), pixel) << "entry " << i;
            const auto first = std::find_if(c.palette.begin(), c.palette.end(),
                                            [&](const PaletteEntry &e) { return Pixel(e) == pixel; });
            EXPECT_EQ(index, first - c.palette.begin()) << "entry " << i;
            const std::uint8_t *plte = lookup.redGreenBlue() + 3 * std::size_t{index};
            EXPECT_EQ((std::vector<std::uint8_t>{plte[2], plte[1], plte[0]}), pixel);
        }
        // Every entry in a row, then a colour outside the palette at the end.
        std::vector<std::uint8_t> row;
        for (const PaletteEntry &entry : c.palette) row.insert(row.end(), {entry.blue, entry.green, entry.red});
        std::vector<std::uint8_t> indices(257);
        EXPECT_TRUE(lookup.Map(row.data(), 256, indices.data()));
        std::mt19937 random(3);
        for (int tries = 0; tries < 50; ++tries) {
            const std::uint32_t bits = random();
            const PaletteEntry other = {static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8),
                                        static_cast<std::uint8_t>(bits >> 16), 0};
            if (std::any_of(c.palette.begin(), c.palette.end(),
                            [&](const PaletteEntry &e) { return Pixel(e) == Pixel(other); })) {
                continue;
            }
            std::vector<std::uint8_t> withOther = row;
            withOther.insert(withOther.end(), {other.blue, other.green, other.red});
            EXPECT_FALSE(lookup.Map(withOther.data(), 257, indices.data()));
            EXPECT_FALSE(lookup.Map(withOther.data() + 3 * 256, 1, indices.data()));
        }
    }
}

// Every palette is placed: one the lookup gave up on would write its
// stream's frames as colours, three times the bytes to compress.
TEST(PaletteLookup, PlacesThousandsOfPalettes) {
    for (std::uint32_t seed = 0; seed < 3000; ++seed) {
        Palette palette = RandomPalette(seed + 100);
        // Every third one close together: the low bits of each channel alone.
        if (seed % 3 == 0) {
            for (PaletteEntry &entry : palette)
                entry = {std::uint8_t(entry.blue & 7), std::uint8_t(entry.green & 7), 0, 0};
        }
        ASSERT_TRUE(PaletteLookup(palette).usable()) << "seed " << seed;
    }
}

struct PictureCase {
    const char *name;
    std::uint32_t width;
    std::uint32_t height;
    bool outsideColour;  // one pixel not in the palette: written as RGB
    bool indexed;        // written as palette indices
};

TEST(PngWriter, PalettePicturesReadBackWithTheirColourType) {
    const Palette palette = RandomPalette(9);
    const PaletteLookup lookup(palette);
    // 1280x720 indices are past the size at which colours leave RowDeflater;
    // the 1x1 and 37x23 pictures take fewer bytes as colours than their PLTE.
    const PictureCase cases[] = {{"1x1", 1, 1, false, false},
                                 {"37x23", 37, 23, false, false},
                                 {"160x120", 160, 120, false, true},
                                 {"1280x720", 1280, 720, false, true},
                                 {"160x120, a colour outside", 160, 120, true, false},
                                 {"1x1, outside", 1, 1, true, false}};
    host::PngEncoder encoder;  // one for all, as a writer thread keeps it
    for (const PictureCase &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> picture;
        for (std::uint32_t y = 0; y < c.height; ++y) {
            for (std::uint32_t x = 0; x < c.width; ++x) {
                // Rows repeat in pairs, runs of 3 pixels: repeats for the deflater.
                const PaletteEntry &entry = palette[(x / 3 * 7 + y / 2 * 13) % 256];
                picture.insert(picture.end(), {entry.blue, entry.green, entry.red});
            }
        }
        if (c.outsideColour) picture[picture.size() - 1] ^= 1;
        std::string error;
        ASSERT_TRUE(encoder.Encode(c.width, c.height, picture.data(), &lookup, error)) << error;
        EXPECT_EQ(encoder.indexed(), c.indexed);
        std::FILE *file = std::tmpfile();
        ASSERT_NE(file, nullptr);
        ASSERT_TRUE(encoder.Write(file, error)) << error;
        std::string png(static_cast<std::size_t>(std::ftell(file)), '\0');
        std::rewind(file);
        ASSERT_EQ(std::fread(png.data(), 1, png.size(), file), png.size());
        std::fclose(file);
        EXPECT_EQ(ColourType(png), c.indexed ? 3 : 2);
        EXPECT_EQ(ReadPngAsBgr(png), picture);
    }
}

// dovuplay -o on 8-bit streams of each coding, with and without writer
// threads: the frames decode to --raw's pictures with libpng and ffmpeg,
// are palette PNGs but where a colour outside the palette is on screen, and
// take no more bytes than ffmpeg's PNGs of the same file.
TEST(PalettePngFrames, ReadBackAsRawAndNoLargerThanFfmpegs) {
    ASSERT_TRUE(ProgramInPath("ffmpeg")) << "ffmpeg is not installed (Debian: apt-get install ffmpeg)";
    struct Case {
        const char *sample;
        std::size_t frameBytes;
        // The rest are RGB: the pictures of 64x48 and less, and 128x96
        // Video 1, take fewer bytes as colours than their 780-byte PLTE.
        std::uint32_t paletteFrames;
    };
    const Case cases[] = {
        {"rle-testsrc.avi", 160 * 120 * 3, 30},           // RLE8
        {"rgb-testsrc-64x48.avi", 64 * 48 * 3, 12},       // uncompressed 8-bit
        {"cram-8bit-160x120.avi", 160 * 120 * 3, 20},     // Video 1 8-bit
        {"qt-cram-8bit-48x32.mov", 48 * 32 * 3, 0},       // a QuickTime colour table
        {"rgb-dropped-frame-30x20.avi", 30 * 20 * 3, 0},  // a frame repeated
        // Palette changes: each frame painted whole in the new colours; the
        // old colours still on screen, but all in the new palette (Video 1
        // 8-bit, whose change moves the colours around); and old colours
        // outside the new palette until a key frame paints them over (RLE8).
        {"rgb-palette-change-50x30.avi", 50 * 30 * 3, 0},
        {"cram-8bit-palette-change.avi", 128 * 96 * 3, 0},
        {"rle-palette-inter.avi", 0, 0},
    };
    TemporaryFolder scratch("dovuplay-palette-png");
    ASSERT_TRUE(scratch.ok());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sample);
        const std::string input = std::string(DOVU_SAMPLES_DIR) + "/" + c.sample;
        const CommandResult raw = RunCommand({DOVU_DOVUPLAY, input, "--raw", "-q"});
        ASSERT_EQ(raw.exitStatus, 0) << raw.err;
        std::string firstRun;
        for (const char *threads : {"1", "3"}) {
            SCOPED_TRACE(std::string("--threads ") + threads);
            const std::string folder = scratch.Path(std::string(c.sample) + "-" + threads);
            const CommandResult run = RunCommand({DOVU_DOVUPLAY, input, "-o", folder, "-q", "--threads", threads});
            ASSERT_EQ(run.exitStatus, 0) << run.err;
            std::vector<std::string> files;
            for (const auto &entry : fs::directory_iterator(folder)) files.push_back(entry.path().string());
            std::sort(files.begin(), files.end());
            ASSERT_FALSE(files.empty());
            const std::size_t frameBytes = c.frameBytes != 0 ? c.frameBytes : raw.out.size() / files.size();
            ASSERT_EQ(raw.out.size(), files.size() * frameBytes);
            std::uint32_t paletteFrames = 0;
            std::string all;
            for (std::size_t i = 0; i < files.size(); ++i) {
                const std::string png = ReadFile(files[i]);
                all += png;
                paletteFrames += ColourType(png) == 3 ? 1 : 0;
                const std::vector<std::uint8_t> pixels = ReadPngAsBgr(png);
                EXPECT_EQ(std::string(pixels.begin(), pixels.end()), raw.out.substr(i * frameBytes, frameBytes))
                    << files[i];
            }
            EXPECT_EQ(paletteFrames, c.paletteFrames);
            // The writer threads write the same files.
            if (firstRun.empty()) {
                firstRun = all;
            } else {
                EXPECT_TRUE(all == firstRun);
            }
            const CommandResult back =
                RunCommand({"ffmpeg", "-nostdin", "-v", "error", "-i", folder + "/frame-%06d.png", "-f", "rawvideo",
                            "-pix_fmt", "bgr24", "-"});
            ASSERT_EQ(back.exitStatus, 0) << back.err;
            EXPECT_TRUE(back.out == raw.out) << "ffmpeg reads other pixels";
        }
        const std::string theirs = scratch.Path(std::string(c.sample) + "-ffmpeg");
        fs::create_directories(theirs);
        const CommandResult ffmpeg =
            RunCommand({"ffmpeg", "-nostdin", "-v", "error", "-i", input, "-f", "image2", theirs + "/out-%06d.png"});
        ASSERT_EQ(ffmpeg.exitStatus, 0) << ffmpeg.err;
        std::uintmax_t theirBytes = 0;
        for (const auto &entry : fs::directory_iterator(theirs)) theirBytes += entry.file_size();
        EXPECT_LE(firstRun.size(), theirBytes);
    }
}

}  // namespace
}  // namespace dovu::test
