// SPDX-License-Identifier: BSD-2-Clause
#include "playback/window/play_figures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace dovu::host {

// The mean is worked out from total and count when asked for, so no single times are kept.
void PlayFigures::Spread::Add(double seconds) {
    ++count;
    total += seconds;
    largest = std::max(largest, seconds);
}

// The time goes into the per-frame spread and the overall total; SeekDecoded adds to the total
// alone, so the total can exceed the two spreads' sum.
void PlayFigures::Decoded(double seconds) {
    decoding_.Add(seconds);
    workSeconds_ += seconds;
}

void PlayFigures::Uploaded(double seconds) {
    uploading_.Add(seconds);
    workSeconds_ += seconds;
}

// Early and late count alike: a frame due at 2.000 s and shown at 1.988 s is 12 ms off.
void PlayFigures::Shown(double due, double clock) {
    ++shown_;
    largestDrift_ = std::max(largestDrift_, std::abs(clock - due));
}

std::string PlayFigures::Summary(double seconds) const {
    // snprintf cuts longer text to fit this buffer and still ends it with a null.
    char text[512];
    std::snprintf(text, sizeof text,
                  "%u frames shown, %u dropped; decoding and upload took %.3f s of CPU in %.3f s (%.1f %% of a "
                  "core); a frame decoded in %.2f ms on average, %.2f at most, uploaded in %.2f and %.2f; shown at "
                  "most %.1f ms from the clock",
                  shown_, dropped_, workSeconds_, seconds, seconds > 0 ? 100 * workSeconds_ / seconds : 0.0,
                  decoding_.MeanMs(), decoding_.LargestMs(), uploading_.MeanMs(), uploading_.LargestMs(),
                  1000 * largestDrift_);
    return text;
}

}  // namespace dovu::host
