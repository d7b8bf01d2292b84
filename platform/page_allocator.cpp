#include "page_allocator.h"

#include <atomic>
#include <cstdlib>

namespace dovu::platform {
namespace {

std::atomic<std::int64_t> outstanding{0};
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

}  // namespace

void *PageAllocate(std::size_t bytes) {
    attempted.fetch_add(1, std::memory_order_relaxed);
    if (HookRefuses()) return nullptr;
    void *block = std::calloc(1, bytes == 0 ? 1 : bytes);
    if (block != nullptr) outstanding.fetch_add(1, std::memory_order_relaxed);
    return block;
}

void PageFree(void *block) {
    if (block == nullptr) return;
    std::free(block);
    outstanding.fetch_sub(1, std::memory_order_relaxed);
}

std::int64_t PageBlocksOutstanding() { return outstanding.load(std::memory_order_relaxed); }

std::uint64_t PageAllocationsAttempted() { return attempted.load(std::memory_order_relaxed); }

void PageFailAfter(std::int64_t countdown) {
    failCountdown.store(countdown < 0 ? -1 : countdown, std::memory_order_relaxed);
}

void PageFailAll(bool on) { failAll.store(on, std::memory_order_relaxed); }

}  // namespace dovu::platform
