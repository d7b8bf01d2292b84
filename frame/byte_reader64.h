// The byte reader of frame/byte_reader.h with 64-bit offsets, for the
// container readers: files past 4 GiB, 64-bit chunk offsets and atom sizes.
// The same rules hold: a read that does not lie whole inside the buffer
// yields zeros and moves the reader into its exhausted state, which stays;
// offsets are compared, no pointer past the buffer is formed.  The decoders
// keep the 32-bit reader, whose frames never reach 4 GiB.
#pragma once

#include <cstdint>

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

    std::uint8_t u8() { return has(1) ? data_[position_++] : fail(); }
    std::uint16_t le16() { return static_cast<std::uint16_t>(little(2)); }
    std::uint16_t be16() { return static_cast<std::uint16_t>(big(2)); }
    std::uint32_t be24() { return static_cast<std::uint32_t>(big(3)); }
    std::uint32_t le32() { return static_cast<std::uint32_t>(little(4)); }
    std::uint32_t be32() { return static_cast<std::uint32_t>(big(4)); }
    std::uint64_t be64() { return big(8); }

    // The next `count` bytes in place, or nullptr (and exhausted) when they
    // do not lie whole inside the buffer.
    const std::uint8_t *bytes(std::uint64_t count) {
        if (!has(count)) {
            fail();
            return nullptr;
        }
        const std::uint8_t *start = data_ + position_;
        position_ += count;
        return start;
    }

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

    std::uint64_t little(unsigned count) {
        if (!has(count)) return fail();
        std::uint64_t value = 0;
        for (unsigned i = count; i-- > 0;) value = value << 8 | data_[position_ + i];
        position_ += count;
        return value;
    }

    std::uint64_t big(unsigned count) {
        if (!has(count)) return fail();
        std::uint64_t value = 0;
        for (unsigned i = 0; i < count; ++i) value = value << 8 | data_[position_ + i];
        position_ += count;
        return value;
    }

    const std::uint8_t *data_ = nullptr;
    std::uint64_t size_ = 0;
    std::uint64_t position_ = 0;
    bool exhausted_ = false;
};

}  // namespace dovu
