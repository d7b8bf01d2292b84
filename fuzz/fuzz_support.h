// SPDX-License-Identifier: BSD-2-Clause
// Shared pieces of the fuzz targets: a reader over the fuzzer's bytes, a
// destination picture between guard bytes, and exact-size frame copies so
// that AddressSanitizer sees any read past a frame.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace dovu::fuzz {

class ExactBytes;

// Takes values from the front of the fuzzer's input; zeros once it is used up.
class FuzzInput {
public:
    FuzzInput(const std::uint8_t *data, std::size_t size) : data_(data), size_(size) {}

    std::size_t remaining() const { return size_ - position_; }

    std::uint8_t u8() { return position_ < size_ ? data_[position_++] : 0; }
    std::uint16_t u16() { return static_cast<std::uint16_t>(u8() | (u8() << 8)); }
    std::uint32_t u24() { return u16() | (std::uint32_t{u8()} << 16); }
    std::uint32_t u32() { return u16() | (std::uint32_t{u16()} << 16); }

    // Up to `count` bytes copied into an allocation of exactly their size.
    std::vector<std::uint8_t> take(std::size_t count) {
        std::size_t n = count < remaining() ? count : remaining();
        std::vector<std::uint8_t> out(data_ + position_, data_ + position_ + n);
        position_ += n;
        out.shrink_to_fit();
        return out;
    }

    // Up to `count` bytes, as ExactBytes below.
    ExactBytes takeExact(std::size_t count);

private:
    const std::uint8_t *data_;
    std::size_t size_;
    std::size_t position_ = 0;
};

// Bytes in a heap block of exactly their size, never null, even when empty,
// so that AddressSanitizer reports a read of even one byte past them.
class ExactBytes {
public:
    ExactBytes(const std::uint8_t *bytes, std::size_t size) : size_(size), block_(new std::uint8_t[size]) {
        if (size > 0) std::memcpy(block_.get(), bytes, size);
    }

    std::uint8_t *data() { return block_.get(); }
    const std::uint8_t *data() const { return block_.get(); }
    std::size_t size() const { return size_; }

    // The first `count` bytes (at most size()) in a block of their own.
    ExactBytes Prefix(std::size_t count) const { return ExactBytes(data(), count < size_ ? count : size_); }

private:
    std::size_t size_;
    std::unique_ptr<std::uint8_t[]> block_;
};

inline ExactBytes FuzzInput::takeExact(std::size_t count) {
    std::size_t n = count < remaining() ? count : remaining();
    ExactBytes out(data_ + position_, n);
    position_ += n;
    return out;
}

// Limits that keep a run from spending its time on a huge empty picture.
constexpr std::uint32_t kMaxSide = 4096;
constexpr std::uint64_t kMaxArea = 1u << 20;

inline void CapPictureSize(std::uint32_t &width, std::uint32_t &height) {
    width %= kMaxSide + 1;
    height %= kMaxSide + 1;
    while (std::uint64_t{width} * height > kMaxArea) {
        width /= 2;
        height /= 2;
    }
}

// A picture size from the input: mostly small (0 to 66 on each side, odd
// sizes and 0 included), so that runs stay fast, and one input in eight
// large, up to the caps.
inline void TakePictureSize(FuzzInput &input, std::uint32_t &width, std::uint32_t &height) {
    if ((input.u8() & 7) == 7) {
        width = input.u16();
        height = input.u16();
        CapPictureSize(width, height);
    } else {
        width = input.u8() % 67u;
        height = input.u8() % 67u;
    }
}

// A destination picture with guard bytes on both sides that must never change.
class GuardedPicture {
public:
    static constexpr std::size_t kGuard = 64;
    static constexpr std::uint8_t kGuardByte = 0xA5;

    explicit GuardedPicture(std::size_t bytes, std::uint8_t fill = 0)
        : bytes_(bytes), storage_(bytes + 2 * kGuard, fill) {
        std::memset(storage_.data(), kGuardByte, kGuard);
        std::memset(storage_.data() + kGuard + bytes, kGuardByte, kGuard);
    }

    std::uint8_t *data() { return storage_.data() + kGuard; }
    const std::uint8_t *data() const { return storage_.data() + kGuard; }
    std::size_t size() const { return bytes_; }

    // Aborts (a crash for the fuzzer) when a guard byte changed.
    void CheckGuards() const {
        for (std::size_t i = 0; i < kGuard; ++i) {
            if (storage_[i] != kGuardByte || storage_[kGuard + bytes_ + i] != kGuardByte) std::abort();
        }
    }

    bool SameAs(const GuardedPicture &other) const {
        return bytes_ == other.bytes_ && std::memcmp(data(), other.data(), bytes_) == 0;
    }

    void CopyFrom(const GuardedPicture &other) { std::memcpy(data(), other.data(), bytes_); }

private:
    std::size_t bytes_;
    std::vector<std::uint8_t> storage_;
};

}  // namespace dovu::fuzz
