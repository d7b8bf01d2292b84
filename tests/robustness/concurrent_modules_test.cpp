// SPDX-License-Identifier: BSD-2-Clause
// Many threads open, decode and close instances of each module at once, more
// threads than there are slots: no slot is handed out twice, a full table
// answers ERR_NO_INSTANCE and is retried, and every handle is closed at the
// end.  Run under ThreadSanitizer in CI.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <latch>
#include <thread>
#include <vector>

#include "frame/module_rows.h"
#include "support/loaded_module.h"

namespace dovu::test {
namespace {

constexpr int kThreads = 32;
constexpr int kCyclesPerThread = 150;
constexpr std::uint32_t kWidth = 16;
constexpr std::uint32_t kHeight = 8;

class ConcurrentModules : public ::testing::TestWithParam<ModuleRow> {};

TEST_P(ConcurrentModules, ThreadsOpenDecodeAndCloseWithoutSharingASlot) {
    const ModuleRow &row = GetParam();
    LoadedModule module(row.module, row.entry);
    ASSERT_TRUE(module.ok()) << module.error();

    std::array<PaletteEntry, 256> palette{};
    for (int i = 0; i < 256; ++i)
        palette[i] = PaletteEntry{std::uint8_t(i), std::uint8_t(i / 2), std::uint8_t(255 - i), 0};
    VideoFormatHeader source{};
    source.width = kWidth;
    source.height = kHeight;
    source.bitCount = row.acceptedBitCount;
    source.palette = palette.data();
    const CodecOpenRecord open{CODEC_OPEN_DECOMPRESS, 0, &source, nullptr};

    std::array<std::atomic<int>, CODEC_INSTANCE_SLOTS + 1> holders{};
    std::atomic<int> doubleClaims{0}, failures{0}, fullTable{0}, cycles{0};
    // Every thread makes its first open before any thread closes: with more
    // threads than slots, the table is certain to be met full.
    std::latch firstOpensMade(kThreads);

    auto worker = [&](int seed) {
        // Each thread decodes into a picture of its own from a frame of its own.
        std::vector<std::uint8_t> frame(kWidth * kHeight + 64);
        for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<std::uint8_t>(seed * 31 + i * 7);
        std::vector<std::uint8_t> picture(kWidth * kHeight * 3);
        for (int cycle = 0; cycle < kCyclesPerThread; ++cycle) {
            std::uint32_t handle = 0;
            std::int32_t result = module(&handle, CODEC_OPEN, &open);
            if (cycle == 0) firstOpensMade.arrive_and_wait();
            while (result == ERR_NO_INSTANCE) {
                ++fullTable;
                std::this_thread::yield();
                result = module(&handle, CODEC_OPEN, &open);
            }
            if (result != 0 || handle == 0 || handle > CODEC_INSTANCE_SLOTS) {
                ++failures;
                continue;
            }
            if (holders[handle].fetch_add(1) != 0) ++doubleClaims;
            for (int f = 0; f < 2; ++f) {
                DecompressRecord record{0,
                                        0,
                                        static_cast<std::uint32_t>(frame.size()),
                                        frame.data(),
                                        static_cast<std::uint32_t>(picture.size()),
                                        picture.data(),
                                        &record};
                if (module(&handle, CODEC_DECOMPRESS, &record) != 0) ++failures;
            }
            holders[handle].fetch_sub(1);
            if (module(&handle, CODEC_CLOSE) != 0 || handle != 0) ++failures;
            ++cycles;
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) threads.emplace_back(worker, t);
    for (std::thread &thread : threads) thread.join();

    EXPECT_EQ(doubleClaims.load(), 0);
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(cycles.load(), kThreads * kCyclesPerThread);
    EXPECT_GE(fullTable.load(), kThreads - static_cast<int>(CODEC_INSTANCE_SLOTS));
    RecordProperty("fullTableAnswers", fullTable.load());

    // Every handle was closed: all sixteen slots open again, in order.
    std::array<std::uint32_t, CODEC_INSTANCE_SLOTS> handles{};
    for (std::uint32_t i = 0; i < CODEC_INSTANCE_SLOTS; ++i) {
        ASSERT_EQ(module(&handles[i], CODEC_OPEN, &open), 0);
        EXPECT_EQ(handles[i], i + 1);
    }
    for (std::uint32_t &handle : handles) module(&handle, CODEC_CLOSE);
}

INSTANTIATE_TEST_SUITE_P(Modules, ConcurrentModules, ::testing::ValuesIn(ModuleRows()),
                         [](const ::testing::TestParamInfo<ModuleRow> &info) {
                             return info.param.module + "_" + std::to_string(info.param.acceptedBitCount);
                         });

}  // namespace
}  // namespace dovu::test
