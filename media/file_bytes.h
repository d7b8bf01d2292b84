// A read-only view of a whole file, mapped into memory.  Its numbers are
// read through a ByteReader64 over it, which checks offsets against the
// file's size, and bytes are handed out in place only once Has has found
// them inside: no size in a file can make a reader step outside it.
#pragma once

#include <cstdint>
#include <string>

#include "platform/byte_reader.h"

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
    // A reader over the whole span, at `offset` (exhausted when that lies
    // past the end).
    ByteReader64 ReaderAt(std::uint64_t offset) const {
        ByteReader64 reader(data_, size_);
        reader.seek(offset);
        return reader;
    }
    // A reader over the `count` bytes from `offset` on, or over as many of
    // them as the span holds.
    ByteReader64 Part(std::uint64_t offset, std::uint64_t count) const { return ReaderAt(offset).span(count); }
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
    // The pages are read as the readers touch them, without reading ahead:
    // the readers read headers and indexes, not what lies between them.
    bool Open(const std::string &path, std::string &error);
    ByteSpan bytes() const { return ByteSpan(data_, size_); }

    // The file is now read front to back (playing): read ahead.
    void ReadInOrder();
    // Lets go of the pages before `offset`, which the run has done with, so
    // that memory stays flat however long the file is; a later read of them
    // reads them again.
    void ReleaseBefore(std::uint64_t offset);

private:
    const std::uint8_t *data_ = nullptr;
    std::uint64_t size_ = 0;
    bool mapped_ = false;
    std::uint64_t released_ = 0;  // the pages before this offset were let go
};

}  // namespace dovu::host
