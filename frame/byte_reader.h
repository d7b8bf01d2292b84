// Bounds-checked reader over a caller's byte buffer.  Every decoder reads its
// frame through one of these.  A read that does not lie whole inside the
// buffer yields zeros and moves the reader into its exhausted state, which
// stays; the decoder checks that one state instead of doing its own bounds
// arithmetic.  Offsets are compared, no pointer past the buffer is formed.
#pragma once

#include <cstdint>

namespace dovu {

class ByteReader {
public:
    ByteReader(const std::uint8_t *data, std::uint32_t size) : data_(data), size_(data ? size : 0) {}

    std::uint32_t position() const { return position_; }
    std::uint32_t size() const { return size_; }
    std::uint32_t remaining() const { return size_ - position_; }
    bool exhausted() const { return exhausted_; }

    // True when the next `count` bytes lie whole inside the buffer.
    bool has(std::uint32_t count) const { return !exhausted_ && count <= size_ - position_; }

    // Moves to an absolute offset; past the end exhausts the reader.
    void seek(std::uint64_t offset) {
        if (exhausted_ || offset > size_) {
            exhausted_ = true;
            return;
        }
        position_ = static_cast<std::uint32_t>(offset);
    }

    void skip(std::uint32_t count) { seek(std::uint64_t{position_} + count); }

    std::uint8_t u8() {
        if (!has(1)) return fail();
        return data_[position_++];
    }

    std::uint16_t le16() {
        if (!has(2)) return fail();
        std::uint16_t value = static_cast<std::uint16_t>(data_[position_] | (data_[position_ + 1] << 8));
        position_ += 2;
        return value;
    }

    std::uint16_t be16() {
        if (!has(2)) return fail();
        std::uint16_t value = static_cast<std::uint16_t>((data_[position_] << 8) | data_[position_ + 1]);
        position_ += 2;
        return value;
    }

    std::uint32_t be24() {
        if (!has(3)) return fail();
        std::uint32_t value = (std::uint32_t{data_[position_]} << 16) |
                              (std::uint32_t{data_[position_ + 1]} << 8) | data_[position_ + 2];
        position_ += 3;
        return value;
    }

    std::uint32_t be32() {
        if (!has(4)) return fail();
        std::uint32_t value = (std::uint32_t{data_[position_]} << 24) |
                              (std::uint32_t{data_[position_ + 1]} << 16) |
                              (std::uint32_t{data_[position_ + 2]} << 8) | data_[position_ + 3];
        position_ += 4;
        return value;
    }

    // The next `count` bytes in place, or nullptr (and exhausted) when they
    // do not lie whole inside the buffer.
    const std::uint8_t *bytes(std::uint32_t count) {
        if (!has(count)) {
            fail();
            return nullptr;
        }
        const std::uint8_t *start = data_ + position_;
        position_ += count;
        return start;
    }

private:
    std::uint8_t fail() {
        exhausted_ = true;
        return 0;
    }

    const std::uint8_t *data_;
    std::uint32_t size_;
    std::uint32_t position_ = 0;
    bool exhausted_ = false;
};

}  // namespace dovu
