/*
 * Passes a fixed set of numbered slots through work_, on one background thread or inside Submit. A
 * slot goes from free_ to the caller by FreeSlot, into queued_ by Submit, and back to free_ once
 * Loop has worked it. One mutex guards the lists and flags, and one condition variable serves both
 * sides, each waiting on its own condition. A failure is kept and ends the waits in FreeSlot and
 * Drain. Call Drain before destruction if the queued slots must be worked.
 */
#include "output/encoding_thread.h"

#include <sched.h>

#include <algorithm>
#include <system_error>

namespace dovu::host {

unsigned UsableCores() {
    unsigned cores = std::thread::hardware_concurrency();
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0) {
        cores = static_cast<unsigned>(CPU_COUNT(&allowed));
    }
    // hardware_concurrency may give 0 when the count is unknown.
    return std::max(cores, 1u);
}

EncodingThread::EncodingThread(std::size_t slots, Work work, bool threaded) : work_(std::move(work)) {
    // Pushed in descending order because FreeSlot takes from the back: slot 0 goes out first.
    for (std::size_t slot = slots; slot-- > 0;) free_.push_back(slot);
    if (!threaded) return;
    try {
        thread_ = std::thread([this] { Loop(); });
    } catch (const std::system_error &) {
        // No thread: Submit works each slot itself.
    }
}

EncodingThread::~EncodingThread() {
    {
        const std::lock_guard<std::mutex> hold(lock_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
}

bool EncodingThread::FailedLocked(std::string &error) const {
    if (!failed_) return false;
    error = failure_;
    return true;
}

std::optional<std::size_t> EncodingThread::FreeSlot(std::string &error) {
    std::unique_lock<std::mutex> hold(lock_);
    changed_.wait(hold, [this] { return failed_ || !free_.empty(); });
    if (FailedLocked(error)) return std::nullopt;
    const std::size_t slot = free_.back();
    free_.pop_back();
    return slot;
}

bool EncodingThread::Submit(std::size_t slot, std::string &error) {
    if (!thread_.joinable()) {
        if (!work_(slot, error)) {
            const std::lock_guard<std::mutex> hold(lock_);
            failed_ = true;
            failure_ = error;
            return false;
        }
        const std::lock_guard<std::mutex> hold(lock_);
        free_.push_back(slot);
        return true;
    }
    {
        const std::lock_guard<std::mutex> hold(lock_);
        // The slot is not queued after a failure, since Loop takes no more work then.
        if (FailedLocked(error)) return false;
        queued_.push_back(slot);
    }
    changed_.notify_all();
    return true;
}

bool EncodingThread::Drain(std::string &error) {
    std::unique_lock<std::mutex> hold(lock_);
    // An empty queue is not enough: the last slot may still be in work_, which busy_ shows.
    changed_.wait(hold, [this] { return failed_ || (queued_.empty() && !busy_); });
    return !FailedLocked(error);
}

void EncodingThread::Loop() {
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
        changed_.wait(hold, [this] { return stopping_ || (!failed_ && !queued_.empty()); });
        // Tested before the queue is read, so stopping drops what is still queued.
        if (stopping_) return;
        const std::size_t slot = queued_.front();
        queued_.pop_front();
        busy_ = true;
        // Unlocked during the work, so the caller can fill and submit other slots meanwhile.
        hold.unlock();
        std::string error;
        const bool ok = work_(slot, error);
        hold.lock();
        busy_ = false;
        free_.push_back(slot);
        if (!ok) {
            failed_ = true;
            failure_ = error;
        }
        changed_.notify_all();
    }
}

}  // namespace dovu::host
