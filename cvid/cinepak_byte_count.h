// SPDX-License-Identifier: BSD-2-Clause
// The bytes that a strip's or a chunk's size still counts.  The format says
// where a strip or a chunk ends from this count alone, counting down by what
// each piece it reads is worth, so the count goes below 0 when a chunk
// announces more than its size holds.  Reads are bounded by the reader,
// never by the count.  Every rule of the format asks it one question: are
// at least n bytes still counted?
#pragma once

#include <cstdint>

namespace dovu {

class CinepakByteCount {
public:
    explicit CinepakByteCount(std::int64_t bytes) : bytes_(bytes) {}

    // n = 1: bytes are left; n = 0: the count has not gone below 0.
    bool CountsAtLeast(std::int64_t n) const { return bytes_ >= n; }
    // The bytes counted, 0 once the count has gone below 0.
    std::uint64_t Counted() const { return bytes_ > 0 ? static_cast<std::uint64_t>(bytes_) : 0; }
    void Take(std::uint32_t bytes) { bytes_ -= bytes; }

private:
    std::int64_t bytes_;
};

}  // namespace dovu
