// SPDX-License-Identifier: BSD-2-Clause
// Random RLE8 frames through DOVURLE.so against a model that paints one
// pixel at a time by the format's rules.  The decoder paints runs in words
// of several widths chosen by length and by where the run lies; the frames
// mix every op at every length, with runs and deltas past the right edge,
// ends of line beyond it, frames that leave at the top and ops cut by the
// end of the source, in pictures of many sizes.  The picture sits between
// guard bytes, and the frame in an allocation of exactly its length.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "rle_test_support.h"
#include "support/loaded_module.h"

namespace dovu::test {
namespace {

// The format's rules, pixel by pixel: the column folds into rows up before
// a pixel while it is at or past the width, and at an end of line while it
// is beyond it; a pixel above the top row is dropped, and the frame ends
// after any op that leaves the position above the top.  Ops that the
// frame's bytes cut are not carried out.
class Rle8Model {
public:
    Rle8Model(std::uint32_t width, std::uint32_t height, const PaletteEntry *palette, std::vector<std::uint8_t> picture)
        : width_(width), height_(height), palette_(palette), picture_(std::move(picture)) {}

    const std::vector<std::uint8_t> &picture() const { return picture_; }

    void Decode(const std::vector<std::uint8_t> &frame) {
        column_ = 0;
        row_ = std::int64_t{height_} - 1;
        std::size_t at = 0;
        while (frame.size() - at >= 2) {
            const std::uint8_t first = frame[at];
            const std::uint8_t second = frame[at + 1];
            at += 2;
            if (first != 0) {
                for (int k = 0; k < first; ++k) Paint(second);
            } else if (second == 0) {
                while (column_ > width_) {
                    column_ -= width_;
                    row_ -= 1;
                }
                row_ -= 1;
                column_ = 0;
            } else if (second == 1) {
                return;
            } else if (second == 2) {
                if (frame.size() - at < 2) return;
                column_ += frame[at];
                row_ -= frame[at + 1];
                at += 2;
            } else {
                const std::size_t bytes = second + (second & 1u);
                if (frame.size() - at < bytes) return;
                for (int k = 0; k < second; ++k) Paint(frame[at + k]);
                at += bytes;
            }
            if (row_ < 0) return;
        }
    }

private:
    void Paint(std::uint8_t index) {
        while (column_ >= width_) {
            column_ -= width_;
            row_ -= 1;
        }
        if (row_ < 0) return;
        const std::size_t pixel = (static_cast<std::size_t>(row_) * width_ + column_) * 3;
        picture_[pixel] = palette_[index].blue;
        picture_[pixel + 1] = palette_[index].green;
        picture_[pixel + 2] = palette_[index].red;
        column_ += 1;
    }

    std::uint64_t width_;
    std::uint32_t height_;
    const PaletteEntry *palette_;
    std::vector<std::uint8_t> picture_;
    std::uint64_t column_ = 0;
    std::int64_t row_ = 0;
};

// Lengths mostly short, as coded pictures have them, sometimes any.
std::uint8_t Length(std::mt19937 &random, int least) {
    const int length = random() % 4 == 0 ? static_cast<int>(random() % 256) : static_cast<int>(random() % 20);
    return static_cast<std::uint8_t>(length < least ? least : length);
}

std::vector<std::uint8_t> RandomFrame(std::mt19937 &random) {
    std::vector<std::uint8_t> frame;
    const int ops = 1 + static_cast<int>(random() % 120);
    for (int op = 0; op < ops; ++op) {
        const std::uint32_t kind = random() % 100;
        if (kind < 45) {
            frame.insert(frame.end(), {Length(random, 1), static_cast<std::uint8_t>(random())});
        } else if (kind < 70) {
            const std::uint8_t count = Length(random, 3);
            frame.insert(frame.end(), {0, count});
            for (int k = 0; k < count + (count & 1); ++k) frame.push_back(static_cast<std::uint8_t>(random()));
        } else if (kind < 85) {
            frame.insert(frame.end(), {0, 0});
        } else if (kind < 99) {
            frame.insert(frame.end(), {0, 2, Length(random, 0), static_cast<std::uint8_t>(random() % 3)});
        } else {
            frame.insert(frame.end(), {0, 1});
        }
    }
    // Now and then the source ends inside an op.
    if (random() % 4 == 0) frame.resize(random() % (frame.size() + 1));
    return frame;
}

TEST(Rle8Model, RandomFramesPaintWhatTheModelPaints) {
    LoadedModule module("DOVURLE", "dovuRLEEntry");
    ASSERT_TRUE(module.ok()) << module.error();
    std::array<PaletteEntry, 256> palette = DistinctPalette();
    std::mt19937 random(8);
    constexpr std::size_t kGuard = 64;
    for (int round = 0; round < 4000; ++round) {
        const std::uint32_t width = 1 + random() % 70;
        const std::uint32_t height = 1 + random() % 12;
        const std::size_t bytes = std::size_t{width} * height * 3;
        std::vector<std::uint8_t> buffer(kGuard + bytes + kGuard);
        for (std::uint8_t &byte : buffer) byte = static_cast<std::uint8_t>(random());
        const std::vector<std::uint8_t> before = buffer;
        Rle8Model model(width, height, palette.data(),
                        std::vector<std::uint8_t>(before.begin() + kGuard, before.end() - kGuard));
        const std::vector<std::uint8_t> frame = RandomFrame(random);
        model.Decode(frame);

        VideoFormatHeader source{};
        source.width = width;
        source.height = height;
        source.bitCount = 8;
        source.palette = palette.data();
        CodecOpenRecord open{CODEC_OPEN_DECOMPRESS, 0, &source, nullptr};
        std::uint32_t handle = 0;
        ASSERT_EQ(module(&handle, CODEC_OPEN, &open), 0);
        const std::vector<std::uint8_t> exact(frame.begin(), frame.end());  // an allocation of exactly its bytes
        const std::uint8_t none = 0;
        DecompressRecord record{};
        record.source = exact.empty() ? &none : exact.data();
        record.sourceLength = static_cast<std::uint32_t>(exact.size());
        record.destination = buffer.data() + kGuard;
        record.destinationLength = static_cast<std::uint32_t>(bytes);
        record.auxInfo = &record;
        ASSERT_EQ(module(&handle, CODEC_DECOMPRESS, &record), 0);
        ASSERT_EQ(module(&handle, CODEC_CLOSE), 0);

        SCOPED_TRACE(testing::Message() << "round " << round << ", " << width << "x" << height << ", " << frame.size()
                                        << " bytes");
        ASSERT_TRUE(std::equal(buffer.begin(), buffer.begin() + kGuard, before.begin())) << "guard before";
        ASSERT_TRUE(std::equal(buffer.end() - kGuard, buffer.end(), before.end() - kGuard)) << "guard after";
        ASSERT_TRUE(std::equal(buffer.begin() + kGuard, buffer.end() - kGuard, model.picture().begin()));
    }
}

}  // namespace
}  // namespace dovu::test
