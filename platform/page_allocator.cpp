#include "page_allocator.h"

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <unordered_map>

namespace dovu::platform {
namespace {

std::atomic<std::int64_t> outstanding{0};
std::atomic<std::int64_t> outstandingBytes{0};
std::atomic<std::uint64_t> attempted{0};
std::atomic<std::int64_t> failCountdown{-1};
std::atomic<bool> failAll{false};

// The size of every block out, kept beside the blocks rather than in a
// header before them, so that a sanitizer still sees each block's exact
// bounds.  Blocks are few (a Cinepak instance takes a handful at open and
// at its first frames), so one lock is cheap.  Never destroyed: a module's
// close may run during the process's exit.
struct BlockSizes {
    std::mutex lock;
    std::unordered_map<void *, std::size_t> bytes;
};

BlockSizes &Sizes() {
    static BlockSizes *sizes = new BlockSizes;
    return *sizes;
}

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
    if (block == nullptr) return nullptr;
    {
        BlockSizes &sizes = Sizes();
        std::lock_guard<std::mutex> hold(sizes.lock);
        sizes.bytes[block] = bytes;
    }
    outstanding.fetch_add(1, std::memory_order_relaxed);
    outstandingBytes.fetch_add(static_cast<std::int64_t>(bytes), std::memory_order_relaxed);
    return block;
}

void PageFree(void *block) {
    if (block == nullptr) return;
    std::size_t bytes = 0;
    {
        BlockSizes &sizes = Sizes();
        std::lock_guard<std::mutex> hold(sizes.lock);
        const auto found = sizes.bytes.find(block);
        if (found != sizes.bytes.end()) {
            bytes = found->second;
            sizes.bytes.erase(found);
        }
    }
    std::free(block);
    outstanding.fetch_sub(1, std::memory_order_relaxed);
    outstandingBytes.fetch_sub(static_cast<std::int64_t>(bytes), std::memory_order_relaxed);
}

std::int64_t PageBlocksOutstanding() { return outstanding.load(std::memory_order_relaxed); }

std::int64_t PageBytesOutstanding() { return outstandingBytes.load(std::memory_order_relaxed); }

std::uint64_t PageAllocationsAttempted() { return attempted.load(std::memory_order_relaxed); }

void PageFailAfter(std::int64_t countdown) {
    failCountdown.store(countdown < 0 ? -1 : countdown, std::memory_order_relaxed);
}

void PageFailAll(bool on) { failAll.store(on, std::memory_order_relaxed); }

}  // namespace dovu::platform
