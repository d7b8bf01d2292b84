// SPDX-License-Identifier: BSD-2-Clause
// Page allocator: the memory service the codec modules obtain their blocks
// from.  Blocks come back zero-filled.  The allocator counts the blocks and
// bytes it has handed out and not yet taken back, and a test hook can make a
// chosen allocation fail.
#pragma once

#include <cstddef>
#include <cstdint>

namespace dovu::platform {

// A zero-filled block of `bytes` bytes, or nullptr when the allocation fails
// (for real, or because the failure hook chose it).
void *PageAllocate(std::size_t bytes);

// Gives back a block obtained from PageAllocate; nullptr is ignored.
void PageFree(void *block);

// Blocks handed out and not yet given back.
std::int64_t PageBlocksOutstanding();

// Bytes of those blocks, as reserved for them: at least as many as were
// asked for, rounded up as the C library rounds.
std::int64_t PageBytesOutstanding();

// Allocations attempted since start-up, failed ones included.
std::uint64_t PageAllocationsAttempted();

// Failure hook: the allocation `countdown` calls from now fails (0 means the
// very next one).  A negative value switches the hook off.
void PageFailAfter(std::int64_t countdown);

// Failure hook: every allocation from now fails while `on` is true.
void PageFailAll(bool on);

}  // namespace dovu::platform
