// SPDX-License-Identifier: BSD-2-Clause
// Frames compressed to PNG on several threads while the stream decodes on
// its own.  Decoding stays in order on the caller's thread (frames depend on
// each other); each finished picture is copied into one of 2N slots and a
// pool of N writer threads, each with its own encoder, compresses it and
// writes it beside its place (output/temporary_files.h), unnamed where the
// file system allows it, and keeps it open.  The caller's thread moves the
// files into place in frame order, so the frames on disk always run from the
// first without a gap, as the single-threaded export leaves them; when every
// slot is taken, the caller waits, which bounds memory at 2N pictures and the
// open files at 2N descriptors (128 at the most threads dovuplay allows).
//
// A frame whose picture is the one before (a dropped frame) is not
// compressed again: once the frame before is in place, the caller's thread
// copies its file.
//
// Interruptions need nothing here: an unnamed file goes with the process,
// and a named one is registered from whichever thread creates it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "output/temporary_files.h"

namespace dovu::host {

class PaletteLookup;

class FrameWriterPool {
public:
    // N writers for pictures of width x height; `replace` as for WriteWholeFile.
    FrameWriterPool(unsigned threads, std::uint32_t width, std::uint32_t height, bool replace);
    // Stops the writers; files not yet moved into place are closed and removed.
    ~FrameWriterPool();
    FrameWriterPool(const FrameWriterPool &) = delete;
    FrameWriterPool &operator=(const FrameWriterPool &) = delete;

    // Queues a copy of `picture` for `path`, waiting for a free slot; moves
    // every frame that is ready into place first.  Gives false, with the
    // error of the first frame (in frame order) that failed, once one has.
    // With `palette` (the one the picture was painted from, which the
    // writer keeps as long as it needs it), written as palette indices
    // where it can be.
    bool Add(const std::string &path, const std::uint8_t *picture, std::string &error,
             std::shared_ptr<const PaletteLookup> palette = nullptr);

    // Queues `path` as a copy of the file of the frame queued before it,
    // which has the same picture.  Gives false as Add does.
    bool AddCopyOfLast(const std::string &path, std::string &error);

    // Waits for every queued frame and moves them into place.  Gives false
    // as Add does.
    bool Finish(std::string &error);

    // Frames moved into place so far.
    std::uint32_t framesWritten() const { return framesWritten_; }

private:
    // Copy: the file of the frame before, copied when that one is in place.
    enum class SlotState { Free, Queued, Copy, Written, Failed };
    struct Slot {
        SlotState state = SlotState::Free;
        std::vector<std::uint8_t> picture;
        std::shared_ptr<const PaletteLookup> palette;
        std::string path;
        TemporaryFile temporary;  // when Written
        std::string error;        // when Failed
    };

    void WriterLoop();
    // Takes a free slot, waiting for one; null on a failure.
    Slot *FreeSlot(std::unique_lock<std::mutex> &lock, std::string &error);
    // Copies the file last moved into place to the slot's path.
    bool CopyLastInto(Slot &slot);
    // Moves the frames at the head of the order that are done into place;
    // `wait` waits for the head.  Called with `lock` held.
    bool MoveReady(std::unique_lock<std::mutex> &lock, bool wait, std::string &error);

    const std::uint32_t width_;
    const std::uint32_t height_;
    const bool replace_;
    std::mutex mutex_;
    std::condition_variable workQueued_;   // writers wait on it
    std::condition_variable slotChanged_;  // the caller waits on it
    std::vector<Slot> slots_;
    std::deque<std::size_t> queue_;  // slots waiting for a writer, in frame order
    std::deque<std::size_t> order_;  // slots taken, in frame order
    bool stopping_ = false;
    bool failed_ = false;
    std::string failure_;
    std::uint32_t framesWritten_ = 0;
    std::string lastPlaced_;  // the frame file last moved into place
    std::vector<std::thread> writers_;
};

// The writer threads dovuplay uses when not told: the cores it may run on,
// at most 8.
unsigned DefaultWriterThreads();

}  // namespace dovu::host
