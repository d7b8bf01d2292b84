// A read-only view of a whole file, mapped into memory.  Every access goes
// through offsets that are checked against the file's size, so that no size
// in a file can make a reader step outside it.
#pragma once

#include <cstdint>
#include <string>

namespace dovu::host {

class ByteSpan {
public:
    ByteSpan() = default;
    ByteSpan(const std::uint8_t *data, std::uint64_t size) : data_(data), size_(data ? size : 0) {}

    std::uint64_t size() const { return size_; }
    const std::uint8_t *data() const { return data_; }

    // True when the `count` bytes from `offset` on lie whole inside the span.
    bool Has(std::uint64_t offset, std::uint64_t count) const {
        return offset <= size_ && count <= size_ - offset;
    }
    // Reads give 0 when the bytes do not lie whole inside the span.
    std::uint8_t U8(std::uint64_t offset) const { return Has(offset, 1) ? data_[offset] : 0; }
    std::uint16_t Le16(std::uint64_t offset) const {
        return Has(offset, 2) ? static_cast<std::uint16_t>(data_[offset] | (data_[offset + 1] << 8)) : 0;
    }
    std::uint32_t Le32(std::uint64_t offset) const {
        if (!Has(offset, 4)) return 0;
        return std::uint32_t{data_[offset]} | (std::uint32_t{data_[offset + 1]} << 8) |
               (std::uint32_t{data_[offset + 2]} << 16) | (std::uint32_t{data_[offset + 3]} << 24);
    }
    // Big-endian reads, for containers that store their numbers so.
    std::uint16_t Be16(std::uint64_t offset) const {
        return Has(offset, 2) ? static_cast<std::uint16_t>((data_[offset] << 8) | data_[offset + 1]) : 0;
    }
    std::uint32_t Be32(std::uint64_t offset) const {
        if (!Has(offset, 4)) return 0;
        return (std::uint32_t{data_[offset]} << 24) | (std::uint32_t{data_[offset + 1]} << 16) |
               (std::uint32_t{data_[offset + 2]} << 8) | std::uint32_t{data_[offset + 3]};
    }
    std::uint64_t Be64(std::uint64_t offset) const {
        if (!Has(offset, 8)) return 0;
        return (std::uint64_t{Be32(offset)} << 32) | Be32(offset + 4);
    }
    // The bytes in place; only valid after Has(offset, count).
    const std::uint8_t *At(std::uint64_t offset) const { return data_ + offset; }

private:
    const std::uint8_t *data_ = nullptr;
    std::uint64_t size_ = 0;
};

// The file's bytes for as long as the object lives.
class MappedFile {
public:
    MappedFile() = default;
    ~MappedFile();
    MappedFile(const MappedFile &) = delete;
    MappedFile &operator=(const MappedFile &) = delete;

    // Maps `path`; on failure gives false and a message (the system's reason).
    bool Open(const std::string &path, std::string &error);
    ByteSpan bytes() const { return ByteSpan(data_, size_); }

private:
    const std::uint8_t *data_ = nullptr;
    std::uint64_t size_ = 0;
    bool mapped_ = false;
};

}  // namespace dovu::host
