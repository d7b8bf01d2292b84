/*
 * Shares a fixed set of slots among several workers, or works them inside Submit when there are
 * none. FreeSlot lends a slot, Submit queues it, and whichever worker is idle takes the oldest and
 * returns it to free_ afterwards. Slots start in order but may finish out of order, so work_ must
 * not rely on the order of completion. The lock guards the lists, counter and flags, but is not
 * held while work_ runs, so calls for different workers can overlap.
 */
#include "output/encoding_workers.h"
// SPDX-License-Identifier: BSD-2-Clause

#include <sched.h>

#include <algorithm>
#include <system_error>

namespace dovu::host {

unsigned UsableCores() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0) {
        return static_cast<unsigned>(CPU_COUNT(&allowed));
    }
    return std::max(std::thread::hardware_concurrency(), 1u);
}

EncodingWorkers::EncodingWorkers(std::size_t slots, std::size_t workers, Work work) : work_(std::move(work)) {
    for (std::size_t slot = slots; slot-- > 0;) free_.push_back(slot);
    try {
        // If starting a thread throws, those already in threads_ keep running, with indexes from 0
        // up without gaps.
        for (std::size_t worker = 0; worker < workers; ++worker)
            threads_.emplace_back([this, worker] { Loop(worker); });
    } catch (const std::system_error &) {
        // Fewer workers than asked; with none, Submit works each slot itself.
    }
}

EncodingWorkers::~EncodingWorkers() {
    {
        const std::lock_guard<std::mutex> hold(lock_);
        stopping_ = true;
    }
    changed_.notify_all();
    for (std::thread &thread : threads_) thread.join();
}

bool EncodingWorkers::FailedLocked(std::string &error) const {
    if (!failed_) return false;
    error = failure_;
    return true;
}

// The caller must hold lock_. Several workers can fail at nearly the same time; the first reason
// is kept.
void EncodingWorkers::Failed(const std::string &error) {
    if (failed_) return;
    failed_ = true;
    failure_ = error;
}

std::optional<std::size_t> EncodingWorkers::FreeSlot(std::string &error) {
    std::unique_lock<std::mutex> hold(lock_);
    changed_.wait(hold, [this] { return failed_ || !free_.empty(); });
    if (FailedLocked(error)) return std::nullopt;
    const std::size_t slot = free_.back();
    free_.pop_back();
    return slot;
}

bool EncodingWorkers::Submit(std::size_t slot, std::string &error) {
    if (threads_.empty()) {
        const bool ok = work_(slot, 0, error);
        const std::lock_guard<std::mutex> hold(lock_);
        free_.push_back(slot);
        if (!ok) Failed(error);
        return ok;
    }
    {
        const std::lock_guard<std::mutex> hold(lock_);
        if (FailedLocked(error)) return false;
        queued_.push_back(slot);
    }
    changed_.notify_all();
    return true;
}

bool EncodingWorkers::Drain(std::string &error) {
    std::unique_lock<std::mutex> hold(lock_);
    // Counts the slots in work_ as well as those queued. After a failure this returns at once,
    // though other workers may still be busy.
    changed_.wait(hold, [this] { return failed_ || (queued_.empty() && busy_ == 0); });
    return !FailedLocked(error);
}

void EncodingWorkers::Loop(std::size_t worker) {
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
        // After a failure the workers take no more slots and sleep until the destructor stops
        // them.
        changed_.wait(hold, [this] { return stopping_ || (!failed_ && !queued_.empty()); });
        if (stopping_) return;
        const std::size_t slot = queued_.front();
        queued_.pop_front();
        ++busy_;
        hold.unlock();
        std::string error;
        const bool ok = work_(slot, worker, error);
        hold.lock();
        --busy_;
        free_.push_back(slot);
        if (!ok) Failed(error);
        // All are woken because callers and workers wait on the same variable; a single wake-up
        // could reach a thread whose condition is still false.
        changed_.notify_all();
    }
}

}  // namespace dovu::host
