// SPDX-License-Identifier: BSD-2-Clause
#include "page_allocator.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>

namespace dovu::platform {
namespace {

std::atomic<std::int64_t> outstanding{0};
std::atomic<std::int64_t> outstandingBytes{0};
std::atomic<std::uint64_t> attempted{0};
std::atomic<std::int64_t> failCountdown{-1};
std::atomic<bool> failAll{false};

bool HookRefuses() {
    if (failAll.load(std::memory_order_relaxed)) return true;
    std::int64_t left = failCountdown.load(std::memory_order_relaxed);
    while (left >= 0) {
        if (failCountdown.compare_exchange_weak(left, left - 1, std::memory_order_relaxed)) {
            return left == 0;
        }
    }
    return false;
}

// Bytes are counted as the C library reserved them for the block (at least
// those asked for), which it can tell again at the free: no table of sizes,
// and no header before the block to blur a sanitizer's view of its bounds.
std::int64_t ReservedBytes(void *block) { return static_cast<std::int64_t>(malloc_usable_size(block)); }

}  // namespace

void *PageAllocate(std::size_t bytes) {
    attempted.fetch_add(1, std::memory_order_relaxed);
    if (HookRefuses()) return nullptr;
    void *block = std::calloc(1, bytes == 0 ? 1 : bytes);
    if (block == nullptr) return nullptr;
    outstanding.fetch_add(1, std::memory_order_relaxed);
    outstandingBytes.fetch_add(ReservedBytes(block), std::memory_order_relaxed);
    return block;
}

void PageFree(void *block) {
    if (block == nullptr) return;
    outstandingBytes.fetch_sub(ReservedBytes(block), std::memory_order_relaxed);
    outstanding.fetch_sub(1, std::memory_order_relaxed);
    std::free(block);
}

std::int64_t PageBlocksOutstanding() { return outstanding.load(std::memory_order_relaxed); }

std::int64_t PageBytesOutstanding() { return outstandingBytes.load(std::memory_order_relaxed); }

std::uint64_t PageAllocationsAttempted() { return attempted.load(std::memory_order_relaxed); }

void PageFailAfter(std::int64_t countdown) {
    failCountdown.store(countdown < 0 ? -1 : countdown, std::memory_order_relaxed);
}

void PageFailAll(bool on) { failAll.store(on, std::memory_order_relaxed); }

}  // namespace dovu::platform
