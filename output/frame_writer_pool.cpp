// SPDX-License-Identifier: BSD-2-Clause
#include "output/frame_writer_pool.h"

#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <system_error>

#include "output/output_files.h"
#include "output/png_writer.h"

namespace dovu::host {

unsigned DefaultWriterThreads() {
    // The cores this process may run on (taskset, cgroups), as ffmpeg counts
    // them; all of the machine's when the system does not say.
    unsigned cores = std::thread::hardware_concurrency();
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0) {
        cores = static_cast<unsigned>(CPU_COUNT(&allowed));
    }
    return std::clamp(cores, 1u, 8u);
}

FrameWriterPool::FrameWriterPool(unsigned threads, std::uint32_t width, std::uint32_t height, bool replace)
    : width_(width), height_(height), replace_(replace) {
    threads = std::max(threads, 1u);
    slots_.resize(std::size_t{threads} * 2);
    writers_.reserve(threads);
    // A system that starts fewer threads than asked gets the frames written
    // by those it started; with none, the first frame fails.
    try {
        for (unsigned i = 0; i < threads; ++i) writers_.emplace_back([this] { WriterLoop(); });
    } catch (const std::system_error &problem) {
        if (writers_.empty()) {
            failed_ = true;
            failure_ = std::string("cannot start the writer threads: ") + problem.what();
        }
    }
}

FrameWriterPool::~FrameWriterPool() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    workQueued_.notify_all();
    for (std::thread &writer : writers_) writer.join();
    for (Slot &slot : slots_) {
        if (slot.state == SlotState::Written) slot.temporary.Discard();
    }
}

void FrameWriterPool::WriterLoop() {
    PngEncoder encoder;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        workQueued_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (stopping_) return;
        Slot &slot = slots_[queue_.front()];
        queue_.pop_front();
        // The slot is this writer's until it is marked done: the caller
        // touches only free slots and the ones done.
        lock.unlock();
        std::string error;
        TemporaryFile temporary;
        bool ok = encoder.Encode(width_, height_, slot.picture.data(), slot.palette.get(), error);
        if (!ok) {
            error = "cannot write " + slot.path + ": " + error;
        } else {
            ok = WriteTemporaryFile(
                slot.path, [&](std::FILE *out, std::string &why) { return encoder.Write(out, why); }, temporary, error);
        }
        lock.lock();
        slot.state = ok ? SlotState::Written : SlotState::Failed;
        slot.temporary = std::move(temporary);
        slot.error = std::move(error);
        slotChanged_.notify_all();
    }
}

namespace {

// Copies the file at `path` to `out`.
bool CopyFileTo(const std::string &path, std::FILE *out, std::string &error) {
    std::FILE *in = std::fopen(path.c_str(), "rb");
    if (in == nullptr) {
        error = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    std::vector<char> buffer(std::size_t{1} << 16);
    bool ok = true;
    for (;;) {
        const std::size_t got = std::fread(buffer.data(), 1, buffer.size(), in);
        if (got > 0 && std::fwrite(buffer.data(), 1, got, out) != got) ok = false;
        if (got < buffer.size() || !ok) break;
    }
    if (std::ferror(in)) {
        error = "cannot read " + path;
        ok = false;
    }
    std::fclose(in);
    return ok;
}

}  // namespace

bool FrameWriterPool::CopyLastInto(Slot &slot) {
    if (lastPlaced_.empty()) {
        slot.error = "cannot write " + slot.path + ": no frame before it to repeat";
        return false;
    }
    TemporaryFile temporary;
    return WriteTemporaryFile(
               slot.path, [&](std::FILE *out, std::string &why) { return CopyFileTo(lastPlaced_, out, why); },
               temporary, slot.error) &&
           MoveIntoPlace(temporary, slot.path, replace_, slot.error, OutputKind::Frame);
}

bool FrameWriterPool::MoveReady(std::unique_lock<std::mutex> &lock, bool wait, std::string &error) {
    while (!failed_ && !order_.empty()) {
        Slot &head = slots_[order_.front()];
        if (head.state == SlotState::Queued) {
            if (!wait) break;
            slotChanged_.wait(lock, [&] { return head.state != SlotState::Queued; });
        }
        order_.pop_front();
        bool placed = false;
        if (head.state == SlotState::Copy) {
            // The frame before is in place: its file again, without the lock,
            // which the writers need to finish theirs.  The slot is the caller's.
            lock.unlock();
            placed = CopyLastInto(head);
            lock.lock();
            if (!placed) failure_ = head.error;
        } else if (head.state == SlotState::Failed) {
            failure_ = head.error;
        } else {
            placed = MoveIntoPlace(head.temporary, head.path, replace_, failure_, OutputKind::Frame);
        }
        if (placed) {
            ++framesWritten_;
            lastPlaced_ = head.path;
        } else {
            failed_ = true;
        }
        head.state = SlotState::Free;
        head.temporary.Discard();
    }
    if (failed_) error = failure_;
    return !failed_;
}

FrameWriterPool::Slot *FrameWriterPool::FreeSlot(std::unique_lock<std::mutex> &lock, std::string &error) {
    if (!MoveReady(lock, false, error)) return nullptr;
    // Wait for a free slot, moving frames in as they finish.
    for (;;) {
        const auto free =
            std::find_if(slots_.begin(), slots_.end(), [](const Slot &slot) { return slot.state == SlotState::Free; });
        if (free != slots_.end()) return &*free;
        if (!MoveReady(lock, true, error)) return nullptr;
    }
}

bool FrameWriterPool::Add(const std::string &path, const std::uint8_t *picture, std::string &error,
                          std::shared_ptr<const PaletteLookup> palette) {
    std::unique_lock<std::mutex> lock(mutex_);
    Slot *slot = FreeSlot(lock, error);
    if (slot == nullptr) return false;
    const std::size_t index = static_cast<std::size_t>(slot - slots_.data());
    lock.unlock();
    // A free slot belongs to the caller alone.
    const std::size_t bytes = std::size_t{width_} * height_ * 3;
    try {
        slot->picture.resize(bytes);
        slot->path = path;
    } catch (const std::bad_alloc &) {
        error = "cannot write " + path + ": out of memory";
        return false;
    }
    std::memcpy(slot->picture.data(), picture, bytes);
    slot->palette = std::move(palette);
    slot->error.clear();
    lock.lock();
    slot->state = SlotState::Queued;
    queue_.push_back(index);
    order_.push_back(index);
    workQueued_.notify_one();
    return true;
}

bool FrameWriterPool::AddCopyOfLast(const std::string &path, std::string &error) {
    std::unique_lock<std::mutex> lock(mutex_);
    Slot *slot = FreeSlot(lock, error);
    if (slot == nullptr) return false;
    slot->path = path;
    slot->error.clear();
    // No writer takes it: the caller copies the file when it reaches the head.
    slot->state = SlotState::Copy;
    order_.push_back(static_cast<std::size_t>(slot - slots_.data()));
    return true;
}

bool FrameWriterPool::Finish(std::string &error) {
    std::unique_lock<std::mutex> lock(mutex_);
    return MoveReady(lock, true, error);
}

}  // namespace dovu::host
