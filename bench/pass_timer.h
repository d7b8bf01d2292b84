// SPDX-License-Identifier: BSD-2-Clause
// Timing of benchmark passes.  A pass runs a piece of work `repeats` times
// back to back and is timed as a whole with the steady clock; tiny clips
// decode in microseconds, so the repeat count is chosen once to make a pass
// last long enough for the clock.
#pragma once

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <vector>

namespace dovu::bench {

// Keeps the compiler from dropping stores to memory that nothing reads.
inline void KeepMemory(const void *pointer) { asm volatile("" : : "g"(pointer) : "memory"); }

// Seconds taken by `work(repeats)`.
template <typename Work>
double TimeSeconds(Work &&work, std::uint64_t repeats) {
    const auto start = std::chrono::steady_clock::now();
    work(repeats);
    const auto stop = std::chrono::steady_clock::now();
    return std::chrono::duration<double>(stop - start).count();
}

// How many repeats of `work` make a pass of about `targetSeconds`: doubles
// the count until a trial lasts a tenth of the target (or the target is
// reached), then scales.  Never less than 1.
template <typename Work>
std::uint64_t CalibrateRepeats(Work &&work, double targetSeconds) {
    std::uint64_t repeats = 1;
    for (;;) {
        const double seconds = TimeSeconds(work, repeats);
        if (seconds >= targetSeconds / 10 || seconds >= targetSeconds || repeats >= (std::uint64_t{1} << 40)) {
            const double scaled = std::ceil(double(repeats) * targetSeconds / std::max(seconds, 1e-9));
            return std::max<std::uint64_t>(1, static_cast<std::uint64_t>(scaled));
        }
        repeats *= 2;
    }
}

// Rates (per second) of several passes: the median and the spread.
class PassRates {
public:
    void Add(double perSecond) { rates_.push_back(perSecond); }
    bool empty() const { return rates_.empty(); }
    double Median() const {
        if (rates_.empty()) return 0;
        std::vector<double> sorted = rates_;
        std::sort(sorted.begin(), sorted.end());
        const std::size_t middle = sorted.size() / 2;
        return sorted.size() % 2 == 1 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
    }
    double Min() const { return rates_.empty() ? 0 : *std::min_element(rates_.begin(), rates_.end()); }
    double Max() const { return rates_.empty() ? 0 : *std::max_element(rates_.begin(), rates_.end()); }

private:
    std::vector<double> rates_;
};

}  // namespace dovu::bench
