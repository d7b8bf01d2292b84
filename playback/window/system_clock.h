// SPDX-License-Identifier: BSD-2-Clause
// The movie's clock when there is no sound to follow: the system's steady
// clock, in seconds of the movie, standing still while paused.
#pragma once

#include <chrono>

namespace dovu::host {

class SystemClock {
public:
    // The movie's time now.
    double Now() const { return paused_ ? pausedAt_ : Elapsed() - base_; }
    // The movie's time is `seconds` from now on.
    void Set(double seconds) {
        if (paused_) {
            pausedAt_ = seconds;
        } else {
            base_ = Elapsed() - seconds;
        }
    }
    void Pause() {
        if (paused_) return;
        pausedAt_ = Now();
        paused_ = true;
    }
    void Resume() {
        if (!paused_) return;
        paused_ = false;
        Set(pausedAt_);
    }
    bool paused() const { return paused_; }

private:
    double Elapsed() const { return std::chrono::duration<double>(std::chrono::steady_clock::now() - origin_).count(); }

    std::chrono::steady_clock::time_point origin_ = std::chrono::steady_clock::now();
    double base_ = 0;
    double pausedAt_ = 0;
    bool paused_ = false;
};

}  // namespace dovu::host
