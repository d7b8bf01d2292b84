// SPDX-License-Identifier: BSD-2-Clause
// The frame template on a module of the test's own: start-up and shut-down,
// and the release of what a set-up obtained when the open fails afterwards.
#include <gtest/gtest.h>

#include "frame/codec_frame.h"
#include "platform/mutex_semaphore.h"
#include "platform/page_allocator.h"

namespace dovu {
namespace {

// A small codec module whose one resource is a page block per instance is run through the frame
// template, so that the count of outstanding blocks shows what an open or close gave back. The
// traits obtain the block in SetUp, return it in Release and call an instance ready while it holds
// one. Each test takes its own Tag and so its own frame type, starts it with ModuleInitTerm(0, 0),
// sends messages through Call and ends it with ModuleInitTerm(0, 1).
struct CountingInstance : CodecInstanceFields {
    void *block;
};

// The mark is there to be missed: a picture whose first byte keeps its old value proves that the
// decoder did not run.
void MarkFirstByte(CountingInstance &, const DecompressRecord &record) { record.destination[0] = 0x77; }

constexpr ModuleDescriptor<CountingInstance> kCountingDescriptor{
    {
        .code = "TEST",
        .name = "counting",
        .bitCounts = {24, 24},
        .paletteBitCount = 0,
        .compressionSetUp = CompressionSetUp::CommonTests,
        .compressAnswer = CompressAnswer::NotOffered,
    },
    MarkFirstByte,
};

// Tag is not read; it makes every number a distinct type, so the frame's static state is not
// shared between tests.
template <int Tag>
struct CountingTraits {
    using Instance = CountingInstance;
    static constexpr const auto &kDescriptor = kCountingDescriptor;
    static bool SetUp(Instance &instance, std::uint32_t) {
        instance.block = platform::PageAllocate(64);
        return instance.block != nullptr;
    }
    static void Release(Instance &instance) {
        platform::PageFree(instance.block);
        // Clearing the pointer makes ReadyToDecode answer false once the block has gone back.
        instance.block = nullptr;
    }
    static bool ReadyToDecode(const Instance &instance) { return instance.block != nullptr; }
};

template <class Traits>
std::int32_t Call(std::uint32_t *handle, std::uint32_t message, const void *param1 = nullptr) {
    return CodecFrame<Traits>::Procedure(handle, message, reinterpret_cast<std::uintptr_t>(param1), 0);
}

TEST(FrameLifecycle, FailedStartUpRefusesEveryOpenUntilAFreshStart) {
    using Traits = CountingTraits<1>;
    VideoFormatHeader source{};
    source.bitCount = 24;
    CodecOpenRecord open{CODEC_OPEN_DECOMPRESS, 0, &source, nullptr};
    std::uint32_t handle = 0;
    EXPECT_EQ(Call<Traits>(&handle, CODEC_OPEN, &open), -1);  // never started

    // One creation is made to fail, so this start answers 0 and the open after it is refused. The
    // failure is then spent, and the second start succeeds.
    platform::MutexFailNextCreations(1);
    EXPECT_EQ(CodecFrame<Traits>::ModuleInitTerm(0, 0), 0u);
    EXPECT_EQ(Call<Traits>(&handle, CODEC_OPEN, &open), -1);
    EXPECT_EQ(handle, 0u);
    EXPECT_EQ(CodecFrame<Traits>::ModuleInitTerm(0, 1), 1u);

    ASSERT_EQ(CodecFrame<Traits>::ModuleInitTerm(0, 0), 1u);
    EXPECT_EQ(Call<Traits>(&handle, CODEC_OPEN, &open), 0);
    EXPECT_EQ(Call<Traits>(&handle, CODEC_CLOSE), 0);
    EXPECT_EQ(CodecFrame<Traits>::ModuleInitTerm(0, 1), 1u);
}

TEST(FrameLifecycle, OpenGivesBackTheSetUpWhenItFailsLater) {
    using Traits = CountingTraits<2>;
    ASSERT_EQ(CodecFrame<Traits>::ModuleInitTerm(0, 0), 1u);
    // Later counts are compared with this one, so blocks that were already outstanding do not
    // matter.
    const std::int64_t before = platform::PageBlocksOutstanding();
    VideoFormatHeader source{};
    source.bitCount = 24;
    source.width = 4;
    VideoFormatHeader destination{};
    destination.width = 8;  // differs: the compression tests fail
    CodecOpenRecord both{CODEC_OPEN_DECOMPRESS | CODEC_OPEN_COMPRESS, 0, &source, &destination};
    std::uint32_t handle = 0;
    EXPECT_EQ(Call<Traits>(&handle, CODEC_OPEN, &both), -1);
    EXPECT_EQ(platform::PageBlocksOutstanding(), before);

    // The next page allocation fails, which makes SetUp return false and the open answer -1. The
    // same open succeeds right after, as only that one allocation was to fail.
    platform::PageFailAfter(0);
    CodecOpenRecord decompress{CODEC_OPEN_DECOMPRESS, 0, &source, nullptr};
    EXPECT_EQ(Call<Traits>(&handle, CODEC_OPEN, &decompress), -1);
    EXPECT_EQ(handle, 0u);
    ASSERT_EQ(Call<Traits>(&handle, CODEC_OPEN, &decompress), 0);
    EXPECT_EQ(handle, 1u);  // the failed opens left slot 1 free
    EXPECT_EQ(platform::PageBlocksOutstanding(), before + 1);
    EXPECT_EQ(Call<Traits>(&handle, CODEC_CLOSE), 0);
    EXPECT_EQ(platform::PageBlocksOutstanding(), before);
    EXPECT_EQ(CodecFrame<Traits>::ModuleInitTerm(0, 1), 1u);
}

TEST(FrameLifecycle, InstanceWithoutDecodingSetUpDecodesNothing) {
    using Traits = CountingTraits<3>;
    ASSERT_EQ(CodecFrame<Traits>::ModuleInitTerm(0, 0), 1u);
    VideoFormatHeader source{};
    source.width = 1;
    source.height = 1;
    source.colorEncoding = 1;
    VideoFormatHeader destination = source;
    destination.colorEncoding = 8;
    // Without the decompression bit no block is obtained, so the decode call answers 0 and
    // consumes the source but leaves the picture alone.
    CodecOpenRecord compressOnly{CODEC_OPEN_COMPRESS, 0, &source, &destination};
    std::uint32_t handle = 0;
    ASSERT_EQ(Call<Traits>(&handle, CODEC_OPEN, &compressOnly), 0);
    std::uint8_t picture[3] = {1, 2, 3};
    std::uint8_t frame[4] = {};
    DecompressRecord record{0, 0, 4, frame, 3, picture, &record};
    EXPECT_EQ(Call<Traits>(&handle, CODEC_DECOMPRESS, &record), 0);
    EXPECT_EQ(picture[0], 1);
    EXPECT_EQ(record.source, nullptr);
    EXPECT_EQ(Call<Traits>(&handle, CODEC_CLOSE), 0);
    EXPECT_EQ(CodecFrame<Traits>::ModuleInitTerm(0, 1), 1u);
}

}  // namespace
}  // namespace dovu
