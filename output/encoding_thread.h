// Encoding beside decoding.  The decoding thread fills a free slot with
// the next picture and hands it over; one thread of the output's own
// encodes and writes the slots in the order they came (the encoder's own
// slice or frame threads under it).  With every slot taken the decoding
// thread waits, which bounds the pictures held.  On one core, or where no
// thread can be started, the work is done on the caller's thread as each
// slot comes: in the order a single thread would do it, each picture
// encoded while it is still in the cache.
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

class EncodingThread {
public:
    // `work` encodes slot N (0 .. slots-1) and gives false, with a reason,
    // when the output must stop.
    using Work = std::function<bool(std::size_t slot, std::string &error)>;
    EncodingThread(std::size_t slots, Work work, bool threaded = true);
    // Stops the thread; slots not yet worked are dropped.
    ~EncodingThread();
    EncodingThread(const EncodingThread &) = delete;
    EncodingThread &operator=(const EncodingThread &) = delete;

    // A free slot, waiting for one; none once the work has failed (`error`
    // says why).
    std::optional<std::size_t> FreeSlot(std::string &error);
    // Hands a filled slot over.  Gives false once the work has failed.
    bool Submit(std::size_t slot, std::string &error);
    // Waits until every slot handed over is worked; gives false as Submit.
    bool Drain(std::string &error);

private:
    void Loop();
    bool FailedLocked(std::string &error) const;

    Work work_;
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<std::size_t> free_;
    std::deque<std::size_t> queued_;
    bool busy_ = false;
    bool stopping_ = false;
    bool failed_ = false;
    std::string failure_;
    std::thread thread_;
};

}  // namespace dovu::host
