// SPDX-License-Identifier: BSD-2-Clause
// RowDeflater's streams inflated back by zlib: every byte of the rows comes
// back, and the stream is exactly as long as Plan said.
#include "output/row_deflater.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace dovu::host {
namespace {

constexpr std::uint8_t kFilterNone = 0;
constexpr std::uint8_t kFilterUp = 2;
constexpr std::uint8_t kUnwritten = 0xA5;
constexpr std::size_t kSlack = 64;  // bytes after the planned stream that Write must leave alone

// Compresses `rows` and inflates the stream; a failure names `name`.
void ExpectRoundTrip(RowDeflater &deflater, const std::vector<std::uint8_t> &rows, std::size_t rowSize,
                     const std::string &name, std::size_t pixelSize = 3) {
    SCOPED_TRACE(name);
    const std::uint8_t none = 0;
    const std::uint8_t *data = rows.empty() ? &none : rows.data();
    const std::size_t planned = deflater.Plan(data, rows.size(), rowSize, pixelSize);
    std::vector<std::uint8_t> stream(planned + kSlack, kUnwritten);
    deflater.Write(stream.data());
    for (std::size_t i = planned; i < stream.size(); ++i) {
        ASSERT_EQ(stream[i], kUnwritten) << "written past the planned " << planned << " bytes, at " << i;
    }
    std::vector<std::uint8_t> back(rows.size() + 1);
    uLongf backSize = back.size();
    uLong used = planned;
    ASSERT_EQ(uncompress2(back.data(), &backSize, stream.data(), &used), Z_OK);
    EXPECT_EQ(used, planned) << "zlib's stream ends elsewhere than planned";
    ASSERT_EQ(backSize, rows.size());
    EXPECT_TRUE(rows.empty() || std::memcmp(back.data(), rows.data(), rows.size()) == 0);
}

// The stream of `rows` as `deflater` makes it.
std::vector<std::uint8_t> StreamOf(RowDeflater &deflater, const std::vector<std::uint8_t> &rows, std::size_t rowSize,
                                   std::size_t pixelSize) {
    const std::uint8_t none = 0;
    std::vector<std::uint8_t> out(deflater.Plan(rows.empty() ? &none : rows.data(), rows.size(), rowSize, pixelSize));
    deflater.Write(out.data());
    return out;
}

// Filtered rows of a picture of `width` x `height` whose pixel bytes come
// from `pixel(x, y, channel)`; a row equal to the row above takes Up, as the
// PNG writer sends it.
std::vector<std::uint8_t> Picture(std::size_t width, std::size_t height,
                                  const std::function<std::uint8_t(std::size_t, std::size_t, int)> &pixel) {
    const std::size_t stride = width * 3;
    std::vector<std::uint8_t> plain(stride * height);
    for (std::size_t y = 0; y < height; ++y) {
        for (std::size_t x = 0; x < width; ++x) {
            for (int c = 0; c < 3; ++c) plain[y * stride + x * 3 + c] = pixel(x, y, c);
        }
    }
    std::vector<std::uint8_t> rows((stride + 1) * height);
    for (std::size_t y = 0; y < height; ++y) {
        std::uint8_t *out = rows.data() + y * (stride + 1);
        const std::uint8_t *row = plain.data() + y * stride;
        if (y > 0 && std::memcmp(row, row - stride, stride) == 0) {
            out[0] = kFilterUp;
            std::memset(out + 1, 0, stride);
        } else {
            out[0] = kFilterNone;
            std::memcpy(out + 1, row, stride);
        }
    }
    return rows;
}

// Rows of palette indices from `index(x, y)`, each behind filter None, as
// the PNG writer sends them.
std::vector<std::uint8_t> Indices(std::size_t width, std::size_t height,
                                  const std::function<std::uint8_t(std::size_t, std::size_t)> &index) {
    std::vector<std::uint8_t> rows((width + 1) * height);
    for (std::size_t y = 0; y < height; ++y) {
        rows[y * (width + 1)] = kFilterNone;
        for (std::size_t x = 0; x < width; ++x) rows[y * (width + 1) + 1 + x] = index(x, y);
    }
    return rows;
}

// An ordered (Bayer) dither between two neighbouring indices of a ramp
// across the picture: the repeats lie 2, 4 and 8 pixels and rows back.
std::uint8_t Dithered(std::size_t x, std::size_t y) {
    static constexpr std::uint8_t kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    const std::size_t level = (x + y / 3) % 4096;
    return static_cast<std::uint8_t>(level / 16 + (level % 16 > kBayer[y % 4][x % 4] ? 1 : 0));
}

std::vector<std::uint8_t> RandomBytes(std::size_t size, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<std::uint8_t> bytes(size);
    for (auto &byte : bytes) byte = static_cast<std::uint8_t>(random());
    return bytes;
}

// Runs of one byte of each length in `lengths`, each behind a few random bytes.
std::vector<std::uint8_t> Runs(const std::vector<std::size_t> &lengths) {
    std::vector<std::uint8_t> bytes;
    std::mt19937 random(7);
    for (const std::size_t length : lengths) {
        for (int i = 0; i < 5; ++i) bytes.push_back(static_cast<std::uint8_t>(random()));
        bytes.insert(bytes.end(), length, static_cast<std::uint8_t>(random()));
    }
    return bytes;
}

// Random bytes whose first `repeated` bytes come again `distance` bytes on.
std::vector<std::uint8_t> RepeatAt(std::size_t distance, std::size_t repeated) {
    std::vector<std::uint8_t> bytes = RandomBytes(distance + repeated, 11);
    std::memcpy(bytes.data() + distance, bytes.data(), repeated);
    return bytes;
}

// Video-like: blocks of a few colours, some rows repeated, a little noise.
std::vector<std::uint8_t> Blocky(std::size_t width, std::size_t height, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<std::uint8_t> noise(width * height * 3);
    for (auto &byte : noise) byte = random() % 16 == 0 ? static_cast<std::uint8_t>(random() % 3) : 0;
    return Picture(width, height, [&](std::size_t x, std::size_t y, int c) {
        const std::size_t block = (x / 4) * 31 + (y / 8) * 17;
        return static_cast<std::uint8_t>(block * (c + 1) + noise[(y / 2 * 2 * width + x) * 3 + c]);
    });
}

// Indices of random rows that come again `period` rows down, and nowhere
// nearer.
std::vector<std::uint8_t> RowsAgain(std::size_t width, std::size_t height, std::size_t period) {
    const std::vector<std::uint8_t> first = RandomBytes(width * period, 13);
    return Indices(width, height, [&](std::size_t x, std::size_t y) { return first[(y % period) * width + x]; });
}

struct Case {
    std::string name;
    std::vector<std::uint8_t> rows;
    std::size_t rowSize;
    std::size_t pixelSize = 3;  // 1: palette indices, searched further
};

std::vector<Case> Cases() {
    const auto flat = [](std::uint8_t b, std::uint8_t g, std::uint8_t r) {
        return [=](std::size_t, std::size_t, int c) { return c == 0 ? b : c == 1 ? g : r; };
    };
    std::vector<Case> cases;
    cases.push_back({"no bytes", {}, 1});
    cases.push_back({"empty rows (filter bytes only)", std::vector<std::uint8_t>(40, kFilterNone), 1});
    cases.push_back({"1x1", Picture(1, 1, flat(10, 20, 30)), 4});
    cases.push_back({"1x1 black", Picture(1, 1, flat(0, 0, 0)), 4});
    cases.push_back({"2x1",
                     Picture(2, 1,
                             [](std::size_t x, std::size_t, int c) { return static_cast<std::uint8_t>(x * 3 + c); }),
                     7});
    cases.push_back({"flat 160x120", Picture(160, 120, flat(200, 100, 50)), 481});
    cases.push_back({"flat black 320x240", Picture(320, 240, flat(0, 0, 0)), 961});
    cases.push_back({"one row of one colour 1000x1", Picture(1000, 1, flat(1, 2, 3)), 3001});
    cases.push_back({"rows equal to the row above, every other row",
                     Picture(97, 50,
                             [](std::size_t x, std::size_t y, int c) {
                                 return static_cast<std::uint8_t>((x * 7 + (y / 2) * 13 + c * 5) ^ (x * y / 2));
                             }),
                     292});
    cases.push_back({"random 1 byte", RandomBytes(1, 1), 1});
    cases.push_back({"random 3 bytes", RandomBytes(3, 2), 3});
    cases.push_back({"random 64 KiB", RandomBytes(65536, 3), 193});
    cases.push_back({"random 256 KiB", RandomBytes(262144, 4), 1537});
    cases.push_back({"runs around 258", Runs({2, 3, 4, 255, 256, 257, 258, 259, 260, 261, 515, 516, 517, 1000}), 100});
    cases.push_back({"a run of exactly 258 + 1", Runs({259}), 259});
    cases.push_back({"a repeat 32767 bytes back", RepeatAt(32767, 600), 1000});
    cases.push_back({"a repeat 32768 bytes back (the window's edge)", RepeatAt(32768, 600), 1000});
    cases.push_back({"a repeat 32769 bytes back (past the window)", RepeatAt(32769, 600), 1000});
    cases.push_back({"rows of 32768 bytes, the second equal to the first", RepeatAt(32768, 32768), 32768});
    cases.push_back({"rows of 16384 bytes, two rows back at the window's edge", RepeatAt(32768, 16384), 16384});
    cases.push_back({"rows of 32769 bytes, the row above past the window", RepeatAt(32769, 32769), 32769});
    cases.push_back({"blocky 160x120", Blocky(160, 120, 5), 481});
    cases.push_back({"blocky 320x240", Blocky(320, 240, 6), 961});
    // The largest pictures the PNG writer gives it: 256 KiB of pixels.
    cases.push_back({"blocky 512x170 (just under 256 KiB of pixels)", Blocky(512, 170, 8), 1537});
    cases.push_back({"blocky 1387x63 (256 KiB of pixels less one byte, the most it gets)", Blocky(1387, 63, 9), 4162});
    cases.push_back({"random 1387x63 rows", RandomBytes(4162 * 63, 10), 4162});
    // Palette indices, at every size the writer gives them.
    cases.push_back({"indices 1x1", Indices(1, 1, [](std::size_t, std::size_t) { return 7; }), 2, 1});
    cases.push_back({"indices flat 160x120", Indices(160, 120, [](std::size_t, std::size_t) { return 0; }), 161, 1});
    cases.push_back({"indices dithered 160x120", Indices(160, 120, Dithered), 161, 1});
    cases.push_back({"indices dithered 1280x720 (past 256 KiB)", Indices(1280, 720, Dithered), 1281, 1});
    cases.push_back({"indices dithered 320x240", Indices(320, 240, Dithered), 321, 1});
    cases.push_back({"indices random 640x480", RandomBytes(641 * 480, 12), 641, 1});
    // The rows 4 and 8 up, tried first: as the nearest repeat, and in pictures
    // of fewer rows than that, or rows shorter than a repeat.
    cases.push_back({"indices 160x120 again 4 rows down", RowsAgain(160, 120, 4), 161, 1});
    cases.push_back({"indices 160x120 again 8 rows down", RowsAgain(160, 120, 8), 161, 1});
    cases.push_back({"indices 5x3 dithered", Indices(5, 3, Dithered), 6, 1});
    cases.push_back({"indices 2x7 again 4 rows down", RowsAgain(2, 7, 4), 3, 1});
    cases.push_back({"indices 9x12 again 8 rows down", RowsAgain(9, 12, 8), 10, 1});
    cases.push_back({"indices runs around 258", Runs({1, 2, 3, 257, 258, 259, 516, 517}), 64, 1});
    // 3 bytes again just inside and just past the farthest a 3-byte repeat goes.
    cases.push_back({"indices, 3 bytes again 4096 bytes back", RepeatAt(4096, 3), 100, 1});
    cases.push_back({"indices, 3 bytes again 4097 bytes back", RepeatAt(4097, 3), 100, 1});
    return cases;
}

TEST(RowDeflater, TableRoundTripsThroughZlib) {
    for (const Case &c : Cases()) {
        RowDeflater fresh;
        ExpectRoundTrip(fresh, c.rows, c.rowSize, c.name, c.pixelSize);
    }
}

// A picture's stream is the one a fresh deflater makes, whatever came
// before it.
TEST(RowDeflater, OneDeflaterKeepsNothingFromThePicturesBefore) {
    RowDeflater deflater;
    const std::vector<Case> cases = Cases();
    for (int pass = 0; pass < 2; ++pass) {
        for (const Case &c : cases) {
            ExpectRoundTrip(deflater, c.rows, c.rowSize, "after the others: " + c.name, c.pixelSize);
            RowDeflater fresh;
            EXPECT_EQ(StreamOf(deflater, c.rows, c.rowSize, c.pixelSize),
                      StreamOf(fresh, c.rows, c.rowSize, c.pixelSize))
                << c.name;
        }
    }
}

// Rows that come again a few rows down cost little more than the first of
// them: the repeat is found at every row, wherever it is.
TEST(RowDeflater, IndexRowsAgainAFewRowsDownAreFound) {
    constexpr std::size_t kWidth = 160;
    constexpr std::size_t kHeight = 120;
    for (const std::size_t period : {1, 2, 3, 4, 8, 16}) {
        SCOPED_TRACE("again " + std::to_string(period) + " rows down");
        RowDeflater deflater;
        const std::vector<std::uint8_t> rows = RowsAgain(kWidth, kHeight, period);
        // The first rows as literals of about 8 bits, then a repeat of at most 3 bytes per 258.
        const std::size_t bound = period * (kWidth + 1) * 9 / 8 + 3 * rows.size() / 258 + 200;
        EXPECT_LT(deflater.Plan(rows.data(), rows.size(), kWidth + 1, 1), bound);
    }
}

// Small random pictures of every kind above, one deflater for all of them,
// each stream the one a fresh deflater makes.
TEST(RowDeflater, ThousandsOfRandomSmallPictures) {
    std::mt19937 random(20240601);
    RowDeflater deflater;
    for (int round = 0; round < 3000; ++round) {
        const std::size_t width = 1 + random() % 48;
        const std::size_t height = 1 + random() % 40;
        const std::uint32_t kind = random() % 4;
        std::vector<std::uint8_t> colours(3 * (1 + random() % 4));
        for (auto &byte : colours) byte = static_cast<std::uint8_t>(random());
        std::vector<std::uint32_t> draws(width * height);
        for (auto &draw : draws) draw = random();
        std::vector<std::uint8_t> rows;
        std::size_t rowSize = width * 3 + 1;
        if (kind == 0) {  // bytes of no pattern, rows of any size
            rowSize = 1 + random() % 300;
            rows = RandomBytes(random() % 4000, random());
        } else {
            // 1: few colours at random; 2: runs of a colour; 3: rows copied from above.
            std::size_t colour = 0;
            rows = Picture(width, height, [&](std::size_t x, std::size_t y, int c) {
                const std::uint32_t draw = draws[kind == 3 ? (y / (1 + draws[0] % 5)) * width + x : y * width + x];
                if (c == 0 && (kind != 2 || draw % 9 == 0)) colour = draw % (colours.size() / 3);
                return colours[colour * 3 + c];
            });
        }
        // Every other round searched as palette indices, as the same bytes may be.
        const std::size_t pixelSize = round % 2 == 0 ? 3 : 1;
        ExpectRoundTrip(deflater, rows, rowSize, "round " + std::to_string(round), pixelSize);
        RowDeflater fresh;
        EXPECT_EQ(StreamOf(deflater, rows, rowSize, pixelSize), StreamOf(fresh, rows, rowSize, pixelSize))
            << "round " << round << ": not the stream of a fresh deflater";
        if (HasFatalFailure() || HasNonfatalFailure()) return;
    }
}

}  // namespace
}  // namespace dovu::host
