// SPDX-License-Identifier: BSD-2-Clause
// Every allocation the Cinepak module makes, failing in turn: the five
// blocks of open, and the two stores per strip index that the first frame
// of 1 to 15 strips obtains.  No leak, no crash, the slot free after a
// failed open, and frames decode once memory is back.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "cvid/cinepak_frame_builder.h"
#include "dovu/codec.h"
#include "frame/module_entries.h"
#include "platform/page_allocator.h"

namespace dovu::test {
namespace {

namespace platform = dovu::platform;

constexpr std::uint32_t kWidth = 8;
constexpr std::uint32_t kOpenAllocations = 5;  // four colour tables and the clamp block

class CinepakFaults : public ::testing::Test {
protected:
    void TearDown() override {
        platform::PageFailAfter(-1);
        EXPECT_EQ(platform::PageBlocksOutstanding(), start_);
    }

    std::int32_t Open(std::uint32_t &handle, std::uint32_t height) {
        header_.width = kWidth;
        header_.height = height;
        header_.bitCount = 24;
        CodecOpenRecord record{CODEC_OPEN_DECOMPRESS, 0, &header_, nullptr};
        return dovuCVIDEntry(&handle, CODEC_OPEN, reinterpret_cast<std::uintptr_t>(&record), 0);
    }
    std::int32_t Decode(std::uint32_t handle, const Bytes &frame, std::vector<std::uint8_t> &picture) {
        DecompressRecord record{0,
                                0,
                                static_cast<std::uint32_t>(frame.size()),
                                frame.data(),
                                static_cast<std::uint32_t>(picture.size()),
                                picture.data(),
                                &record};
        return dovuCVIDEntry(&handle, CODEC_DECOMPRESS, reinterpret_cast<std::uintptr_t>(&record), 0);
    }

    // A frame of `strips` strips, 4 rows each; strip i paints grey 10 + i.
    static Bytes StripedFrame(std::uint32_t strips) {
        CinepakFrame frame(1);  // each strip keeps its own codebooks
        for (std::uint32_t i = 0; i < strips; ++i) {
            frame.Strip(4, {V1Full({Grey(static_cast<std::uint8_t>(10 + i))}), AllV1({0, 0})});
        }
        return frame.Build();
    }

    const std::int64_t start_ = platform::PageBlocksOutstanding();
    VideoFormatHeader header_{};
};

TEST_F(CinepakFaults, EveryOpenAllocationFailingInTurn) {
    for (std::uint32_t failing = 0; failing < kOpenAllocations; ++failing) {
        SCOPED_TRACE(failing);
        std::uint32_t handle = 0;
        platform::PageFailAfter(failing);
        EXPECT_EQ(Open(handle, 4), CODEC_REFUSED);
        EXPECT_EQ(handle, 0u);
        EXPECT_EQ(platform::PageBlocksOutstanding(), start_);
        platform::PageFailAfter(-1);
        ASSERT_EQ(Open(handle, 4), 0);
        EXPECT_EQ(handle, 1u);  // the failed open left the slot free
        ASSERT_EQ(dovuCVIDEntry(&handle, CODEC_CLOSE, 0, 0), 0);
    }
}

TEST_F(CinepakFaults, EveryStoreAllocationOfTheFirstFrameFailingInTurn) {
    std::uint32_t failedAllocations = 0;
    for (std::uint32_t strips = 1; strips <= 15; ++strips) {
        const Bytes frame = StripedFrame(strips);
        const std::uint32_t height = 4 * strips;
        for (std::uint32_t failing = 0; failing < 2 * strips; ++failing) {
            SCOPED_TRACE(testing::Message() << strips << " strips, allocation " << failing << " failing");
            std::uint32_t handle = 0;
            ASSERT_EQ(Open(handle, height), 0);
            const std::int64_t opened = platform::PageBlocksOutstanding();
            std::vector<std::uint8_t> picture(std::size_t{kWidth} * height * 3, 0xCD);

            platform::PageFailAfter(failing);
            ASSERT_EQ(Decode(handle, frame, picture), 0);
            platform::PageFailAfter(-1);
            ++failedAllocations;
            EXPECT_EQ(picture, std::vector<std::uint8_t>(picture.size(), 0xCD)) << "a refused frame paints nothing";
            EXPECT_EQ(platform::PageBlocksOutstanding(), opened + failing) << "the stores obtained stay";

            // Memory is back: the frame decodes, every strip in its own grey.
            ASSERT_EQ(Decode(handle, frame, picture), 0);
            for (std::uint32_t i = 0; i < strips; ++i) {
                EXPECT_EQ(picture[std::size_t{4 * i} * kWidth * 3], 10 + i + 1) << "strip " << i;
            }
            EXPECT_EQ(platform::PageBlocksOutstanding(), opened + 2 * strips);
            ASSERT_EQ(dovuCVIDEntry(&handle, CODEC_CLOSE, 0, 0), 0);
            EXPECT_EQ(platform::PageBlocksOutstanding(), start_);
        }
    }
    RecordProperty("failedAllocations", static_cast<int>(failedAllocations));
}

}  // namespace
}  // namespace dovu::test
