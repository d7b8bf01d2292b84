// SPDX-License-Identifier: BSD-2-Clause
// Encoding beside decoding.  The decoding thread fills a free slot with
// the next picture (or packet) and hands it over; worker threads of the
// output's own take the slots in the order they came, each with an encoder
// (or decoder) of its own, and give them back when done.  With every slot
// taken the decoding thread waits, which bounds the pictures held.  Given
// no workers (one core), or where no thread can be started, the work is
// done on the caller's thread as each slot comes: in the order a single
// thread would do it, each picture worked while it is still in the cache.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace dovu::host {

// The cores this process may run on (taskset, cgroups), as ffmpeg counts
// them; all of the machine's when the system does not say.
unsigned UsableCores();

class EncodingWorkers {
public:
    // `work` works slot N (0 .. slots-1) on worker W (0 .. workers-1, 0 on
    // the caller's thread) and gives false, with a reason, when the output
    // must stop.
    using Work = std::function<bool(std::size_t slot, std::size_t worker, std::string &error)>;
    EncodingWorkers(std::size_t slots, std::size_t workers, Work work);
    // Stops the workers; slots not yet worked are dropped.
    ~EncodingWorkers();
    EncodingWorkers(const EncodingWorkers &) = delete;
    EncodingWorkers &operator=(const EncodingWorkers &) = delete;

    // A free slot, waiting for one; none once the work has failed (`error`
    // says why).
    std::optional<std::size_t> FreeSlot(std::string &error);
    // Hands a filled slot over.  Gives false once the work has failed.
    bool Submit(std::size_t slot, std::string &error);
    // Waits until every slot handed over is worked; gives false as Submit.
    bool Drain(std::string &error);

private:
    void Loop(std::size_t worker);
    bool FailedLocked(std::string &error) const;
    void Failed(const std::string &error);

    Work work_;
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<std::size_t> free_;
    std::deque<std::size_t> queued_;
    std::size_t busy_ = 0;
    bool stopping_ = false;
    bool failed_ = false;
    std::string failure_;
    std::vector<std::thread> threads_;
};

}  // namespace dovu::host
