// SPDX-License-Identifier: BSD-2-Clause
// A destination picture with guard bytes on both sides, the whole buffer
// filled with one canary byte first: a decoder that writes outside the
// picture changes a guard, in every build, where an exact allocation shows
// it only under AddressSanitizer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace dovu::test {

class GuardedPicture {
public:
    // Wider than any store a decoder makes at once.
    static constexpr std::size_t kGuardBytes = 64;

    GuardedPicture(std::size_t pictureBytes, std::uint8_t canary)
        : pictureBytes_(pictureBytes), canary_(canary), buffer_(pictureBytes + 2 * kGuardBytes, canary) {}

    std::uint8_t *picture() { return buffer_.data() + kGuardBytes; }
    std::uint32_t pictureBytes() const { return static_cast<std::uint32_t>(pictureBytes_); }
    std::vector<std::uint8_t> Picture() const {
        return {buffer_.begin() + kGuardBytes,
                buffer_.begin() + static_cast<std::ptrdiff_t>(kGuardBytes + pictureBytes_)};
    }

    // The first guard byte that no longer holds the canary, as an offset
    // from the picture's first byte (negative before it); none when both
    // guards are untouched.
    std::optional<std::ptrdiff_t> FirstChangedGuardByte() const {
        for (std::size_t at = 0; at < buffer_.size(); ++at) {
            const bool inPicture = at >= kGuardBytes && at < kGuardBytes + pictureBytes_;
            if (!inPicture && buffer_[at] != canary_) {
                return static_cast<std::ptrdiff_t>(at) - static_cast<std::ptrdiff_t>(kGuardBytes);
            }
        }
        return std::nullopt;
    }

private:
    std::size_t pictureBytes_;
    std::uint8_t canary_;
    std::vector<std::uint8_t> buffer_;
};

}  // namespace dovu::test
