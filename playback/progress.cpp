// SPDX-License-Identifier: BSD-2-Clause
#include "playback/progress.h"

#include <cstdio>

namespace dovu::host {

// Draws a one-line progress bar on standard error, over itself each time. Update limits how often
// Draw runs, Draw works out the speed from the time of construction, and Finish erases the line
// and disables the bar, so later updates do nothing and the destructor finds nothing left to
// erase.
ProgressBar::ProgressBar(std::string label, std::uint32_t total, bool enabled)
    : label_(std::move(label)),
      total_(total),
      enabled_(enabled),
      start_(std::chrono::steady_clock::now()),
      lastDraw_(start_) {}

ProgressBar::~ProgressBar() { Finish(); }

void ProgressBar::Update(std::uint32_t done) {
    if (!enabled_) return;
    const auto now = std::chrono::steady_clock::now();
    // The first draw and the one at the total pass the 100 ms limit, so the finished count is
    // shown.
    if (drawn_ && done < total_ && now - lastDraw_ < std::chrono::milliseconds(100)) return;
    lastDraw_ = now;
    Draw(done);
}

void ProgressBar::Draw(std::uint32_t done) {
    constexpr int kWidth = 30;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    // 50 of 200 frames fill 50 * 30 / 200 = 7 cells; a zero total would divide by zero.
    const int filled = total_ == 0 ? kWidth : static_cast<int>(std::uint64_t{done} * kWidth / total_);
    char bar[kWidth + 1];
    for (int i = 0; i < kWidth; ++i) bar[i] = i < filled ? '#' : '-';
    bar[kWidth] = '\0';
    std::fprintf(stderr, "\r%s [%s] %u/%u frames", label_.c_str(), bar, done, total_);
    if (seconds > 0.05) std::fprintf(stderr, "  %.1f fps", done / seconds);
    // Clears what a longer earlier line left behind.
    std::fprintf(stderr, "\033[K");
    std::fflush(stderr);
    drawn_ = true;
}

void ProgressBar::Finish() {
    if (enabled_ && drawn_) {
        std::fprintf(stderr, "\r\033[K");
        std::fflush(stderr);
    }
    drawn_ = false;
    enabled_ = false;
}

}  // namespace dovu::host
