// SPDX-License-Identifier: BSD-2-Clause
// What playing a file cost and how close to its times it kept, for the
// summary line -v ends each file with: the frames shown and dropped, the
// CPU time of decoding and of the texture upload (on the playing thread,
// so that other threads and other programs do not count), and the largest
// distance between a shown frame's time and the clock when it went up.
#pragma once

#include <cstdint>
#include <string>

namespace dovu::host {

class PlayFigures {
public:
    // One frame decoded in `seconds` of CPU; a seek's several frames count
    // in the total only, since no single frame took that time.
    void Decoded(double seconds);
    void SeekDecoded(double seconds) { workSeconds_ += seconds; }
    void Uploaded(double seconds);
    void Shown(double due, double clock);
    void Dropped() { ++dropped_; }

    // "150 frames shown, 0 dropped; decoding and upload took 0.312 s of CPU
    // in 6.079 s (5.1 % of a core); a frame decoded in 1.92 ms on average,
    // 3.10 at most, uploaded in 0.14 and 0.52; shown at most 1.2 ms from
    // the clock", over `seconds` of playing.
    std::string Summary(double seconds) const;

private:
    struct Spread {
        std::uint32_t count = 0;
        double total = 0;
        double largest = 0;
        void Add(double seconds);
        double MeanMs() const { return count != 0 ? 1000 * total / count : 0; }
        double LargestMs() const { return 1000 * largest; }
    };

    std::uint32_t shown_ = 0;
    std::uint32_t dropped_ = 0;
    Spread decoding_;
    Spread uploading_;
    double workSeconds_ = 0;
    double largestDrift_ = 0;
};

}  // namespace dovu::host
