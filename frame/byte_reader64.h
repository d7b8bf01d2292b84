// The byte reader of frame/byte_reader.h with 64-bit offsets, for the
// container readers: files past 4 GiB, 64-bit chunk offsets and atom sizes.
// The same rules hold: a read that does not lie whole inside the buffer
// yields zeros and moves the reader into its exhausted state, which stays;
// offsets are compared, no pointer past the buffer is formed.  The decoders
// keep the 32-bit reader, whose frames never reach 4 GiB.
#pragma once

#include <cstdint>

#include "frame/byte_reader.h"

namespace dovu {

class ByteReader64 {
public:
    ByteReader64() = default;
    ByteReader64(const std::uint8_t *data, std::uint64_t size) : data_(data), size_(data ? size : 0) {}

    std::uint64_t position() const { return position_; }
    std::uint64_t size() const { return size_; }
    std::uint64_t remaining() const { return size_ - position_; }
    bool exhausted() const { return exhausted_; }

    // True when the next `count` bytes lie whole inside the buffer.
    bool has(std::uint64_t count) const { return !exhausted_ && count <= size_ - position_; }

    // Moves to an absolute offset; past the end exhausts the reader.
    void seek(std::uint64_t offset) {
        if (exhausted_ || offset > size_) {
            exhausted_ = true;
            return;
        }
        position_ = offset;
    }

    void skip(std::uint64_t count) {
        if (!has(count)) {
            exhausted_ = true;
            return;
        }
        position_ += count;
    }

    std::uint8_t u8() { return has(1) ? *take(1) : fail(); }
    std::uint16_t le16() { return has(2) ? Le16At(take(2)) : fail(); }
    std::uint16_t be16() { return has(2) ? Be16At(take(2)) : fail(); }
    std::uint32_t be24() { return has(3) ? Be24At(take(3)) : fail(); }
    std::uint32_t le32() { return has(4) ? Le32At(take(4)) : fail(); }
    std::uint32_t be32() { return has(4) ? Be32At(take(4)) : fail(); }
    std::uint64_t be64() {
        if (!has(8)) return fail();
        const std::uint8_t *start = take(8);
        return std::uint64_t{Be32At(start)} << 32 | Be32At(start + 4);
    }

    // The next `count` bytes in place; nullptr, and the reader exhausted,
    // when they run past the buffer's end.
    const std::uint8_t *bytes(std::uint64_t count) { return has(count) ? take(count) : (fail(), nullptr); }

    // A reader of its own over the next `count` bytes, or over as many of
    // them as the buffer holds; this reader moves past them.  A part cut
    // short by the buffer's end reads as far as it goes.
    ByteReader64 span(std::uint64_t count) {
        if (exhausted_) return ByteReader64();
        const std::uint64_t taken = count <= size_ - position_ ? count : size_ - position_;
        const ByteReader64 part(data_ + position_, taken);
        position_ += taken;
        return part;
    }

private:
    std::uint8_t fail() {
        exhausted_ = true;
        return 0;
    }

    // The next `count` bytes, which has(count) has found whole.
    const std::uint8_t *take(std::uint64_t count) {
        const std::uint8_t *start = data_ + position_;
        position_ += count;
        return start;
    }

    const std::uint8_t *data_ = nullptr;
    std::uint64_t size_ = 0;
    std::uint64_t position_ = 0;
    bool exhausted_ = false;
};

}  // namespace dovu
