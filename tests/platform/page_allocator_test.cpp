// SPDX-License-Identifier: BSD-2-Clause
#include "platform/page_allocator.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace dovu::platform {
namespace {

TEST(PageAllocator, ZeroFilledCountedAndFailingOnRequest) {
    // Later counts are compared with this start value, so blocks held elsewhere in the process do
    // not matter.
    const std::int64_t before = PageBlocksOutstanding();
    auto *block = static_cast<std::uint8_t *>(PageAllocate(20800));
    ASSERT_NE(block, nullptr);
    for (int i = 0; i < 20800; ++i) ASSERT_EQ(block[i], 0) << i;
    EXPECT_EQ(PageBlocksOutstanding(), before + 1);

    PageFailAfter(1);  // the second allocation from now fails
    void *first = PageAllocate(16);
    void *second = PageAllocate(16);
    void *third = PageAllocate(16);
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(second, nullptr);
    // The requested failure strikes once; allocation works again right after it.
    EXPECT_NE(third, nullptr);

    PageFailAll(true);
    EXPECT_EQ(PageAllocate(16), nullptr);
    PageFailAll(false);

    PageFree(block);
    PageFree(first);
    PageFree(third);
    PageFree(nullptr);
    // Three blocks were allocated and three freed. Neither the failed allocations nor freeing null
    // may move the count.
    EXPECT_EQ(PageBlocksOutstanding(), before);
}

}  // namespace
}  // namespace dovu::platform
