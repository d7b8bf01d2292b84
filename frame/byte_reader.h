// Bounds-checked reader over a caller's byte buffer.  Every decoder reads its
// frame through one of these.  A read that does not lie whole inside the
// buffer yields zeros and moves the reader into its exhausted state, which
// stays; the decoder checks that one state instead of doing its own bounds
// arithmetic.  Offsets are compared, no pointer past the buffer is formed.
#pragma once

#include <cstdint>

namespace dovu {

// Numbers decoded from bytes that a reader has handed out whole (a span of
// bytes()), and by the reader's own reads.
constexpr std::uint16_t Le16At(const std::uint8_t *bytes) {
    return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
}
constexpr std::uint16_t Be16At(const std::uint8_t *bytes) {
    return static_cast<std::uint16_t>(bytes[0] << 8 | bytes[1]);
}
constexpr std::uint32_t Be24At(const std::uint8_t *bytes) {
    return std::uint32_t{bytes[0]} << 16 | std::uint32_t{bytes[1]} << 8 | bytes[2];
}
constexpr std::uint32_t Le32At(const std::uint8_t *bytes) {
    return bytes[0] | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16 | std::uint32_t{bytes[3]} << 24;
}
constexpr std::uint32_t Be32At(const std::uint8_t *bytes) {
    return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 | std::uint32_t{bytes[2]} << 8 | bytes[3];
}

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

    std::uint16_t le16() { return has(2) ? Le16At(take(2)) : fail(); }
    std::uint16_t be16() { return has(2) ? Be16At(take(2)) : fail(); }
    std::uint32_t be24() { return has(3) ? Be24At(take(3)) : fail(); }
    std::uint32_t le32() { return has(4) ? Le32At(take(4)) : fail(); }
    std::uint32_t be32() { return has(4) ? Be32At(take(4)) : fail(); }

    // How many of the next `count` bytes lie inside the buffer: `count`, or
    // fewer near its end, 0 once exhausted.  Reads nothing.
    std::uint32_t available(std::uint32_t count) const {
        if (exhausted_) return 0;
        return count <= size_ - position_ ? count : size_ - position_;
    }

    // The next `count` bytes in place, or nullptr (and exhausted) when they
    // do not lie whole inside the buffer.  Decoders test exhausted() after
    // it, as after every other read.
    const std::uint8_t *bytes(std::uint32_t count) {
        if (!has(count)) {
            fail();
            return nullptr;
        }
        return take(count);
    }

private:
    // The next `count` bytes, which has(count) has found whole.
    const std::uint8_t *take(std::uint32_t count) {
        const std::uint8_t *start = data_ + position_;
        position_ += count;
        return start;
    }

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
