// SPDX-License-Identifier: BSD-2-Clause
// Bounds-checked reader over a caller's byte buffer.  Every decoder reads its
// frame through one of these, and the container readers their files.  A read
// that does not lie whole inside the buffer yields zeros and moves the reader
// into its exhausted state, which stays; the caller checks that one state
// instead of doing its own bounds arithmetic.  Offsets are compared, no
// pointer past the buffer is formed.
//
// One reader, in two widths of offset: ByteReader (32-bit) for the decoders,
// whose frames never reach 4 GiB (a frame's length is a 32-bit field), and
// ByteReader64 for the container readers: files past 4 GiB, 64-bit chunk
// offsets and atom sizes.
#pragma once

#include <cstdint>

namespace dovu {

// Numbers decoded from bytes that a reader has handed out whole (in place,
// by bytes()), and by the reader's own reads.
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
constexpr std::uint64_t Be64At(const std::uint8_t *bytes) {
    return std::uint64_t{Be32At(bytes)} << 32 | Be32At(bytes + 4);
}

// Offset is the type of positions, sizes and counts: std::uint32_t or
// std::uint64_t.
template <class Offset>
class BasicByteReader {
public:
    BasicByteReader() = default;
    BasicByteReader(const std::uint8_t *data, Offset size) : data_(data), size_(data ? size : 0) {}

    Offset position() const { return position_; }
    Offset size() const { return size_; }
    Offset remaining() const { return size_ - position_; }
    bool exhausted() const { return exhausted_; }

    // True when the next `count` bytes lie whole inside the buffer.
    bool has(Offset count) const { return !exhausted_ && count <= size_ - position_; }

    // Moves to an absolute offset; past the end exhausts the reader.
    void seek(std::uint64_t offset) {
        if (exhausted_ || offset > size_) {
            exhausted_ = true;
            return;
        }
        position_ = static_cast<Offset>(offset);
    }

    // Moves past `count` bytes; past the end exhausts the reader.
    void skip(Offset count) {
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
    std::uint64_t be64() { return has(8) ? Be64At(take(8)) : fail(); }

    // How many of the next `count` bytes lie inside the buffer: `count`, or
    // fewer near its end, 0 once exhausted.  Reads nothing.
    Offset available(Offset count) const {
        if (exhausted_) return 0;
        return count <= size_ - position_ ? count : size_ - position_;
    }

    // The next `count` bytes in place, or nullptr (and exhausted) when they
    // do not lie whole inside the buffer.  Callers test exhausted() after
    // it, as after every other read.
    const std::uint8_t *bytes(Offset count) {
        if (!has(count)) {
            fail();
            return nullptr;
        }
        return take(count);
    }

    // A reader of its own over the next `count` bytes, or over as many of
    // them as the buffer holds; this reader moves past them.  A part cut
    // short by the buffer's end reads as far as it goes; an exhausted
    // reader gives an empty part.
    BasicByteReader span(Offset count) {
        if (exhausted_) return BasicByteReader();
        const Offset taken = available(count);
        const BasicByteReader part(data_ + position_, taken);
        position_ += taken;
        return part;
    }

private:
    // The next `count` bytes, which has(count) has found whole.
    const std::uint8_t *take(Offset count) {
        const std::uint8_t *start = data_ + position_;
        position_ += count;
        return start;
    }

    std::uint8_t fail() {
        exhausted_ = true;
        return 0;
    }

    const std::uint8_t *data_ = nullptr;
    Offset size_ = 0;
    Offset position_ = 0;
    bool exhausted_ = false;
};

using ByteReader = BasicByteReader<std::uint32_t>;
using ByteReader64 = BasicByteReader<std::uint64_t>;

}  // namespace dovu
