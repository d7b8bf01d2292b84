// SPDX-License-Identifier: BSD-2-Clause
// A progress bar with the decoding speed, on standard error when that is a
// terminal; silent otherwise.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace dovu::host {

class ProgressBar {
public:
    ProgressBar(std::string label, std::uint32_t total, bool enabled);
    ~ProgressBar();
    void Update(std::uint32_t done);
    void Finish();

private:
    void Draw(std::uint32_t done);

    std::string label_;
    std::uint32_t total_;
    bool enabled_;
    bool drawn_ = false;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point lastDraw_;
};

}  // namespace dovu::host
