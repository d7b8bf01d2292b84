// SPDX-License-Identifier: BSD-2-Clause
// A read-only view of a whole file, mapped into memory (or, for a pipe,
// read into it).  Its numbers are read through a ByteReader64 over it,
// which checks offsets against the file's size, and bytes are handed out in
// place only once Has has found them inside: no size in a file can make a
// reader step outside it.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/byte_reader.h"

namespace dovu::host {

// Lets go of the pages of a mapped file that lie well behind the place it
// is read at, so that memory stays flat however long the file is, whether
// a reader walks its chunk headers or a run plays it; a later read of them
// reads them again.  And passes on to the system what a reader says it
// reads next, for its read-ahead.
class PageWindow {
public:
    PageWindow(const std::uint8_t *data, std::uint64_t size) : data_(data), size_(size) {}
    void Reading(std::uint64_t offset);
    void WillRead(std::uint64_t offset, std::uint64_t count) const;
    void WillWalk(std::uint64_t offset, std::uint64_t count) const;

private:
    void Advise(std::uint64_t offset, std::uint64_t count, int advice) const;

    const std::uint8_t *data_;
    std::uint64_t size_;
    std::uint64_t kept_ = 0;  // the pages from here on may be in memory
};

class ByteSpan {
public:
    ByteSpan() = default;
    ByteSpan(const std::uint8_t *data, std::uint64_t size, PageWindow *window = nullptr)
        : data_(data), size_(data ? size : 0), window_(window) {}

    std::uint64_t size() const { return size_; }
    const std::uint8_t *data() const { return data_; }

    // True when the `count` bytes from `offset` on lie whole inside the span.
    bool Has(std::uint64_t offset, std::uint64_t count) const { return offset <= size_ && count <= size_ - offset; }
    // A reader over the whole span, at `offset` (exhausted when that lies
    // past the end).
    ByteReader64 ReaderAt(std::uint64_t offset) const {
        if (window_ != nullptr) window_->Reading(offset);
        ByteReader64 reader(data_, size_);
        reader.seek(offset);
        return reader;
    }
    // A reader over the `count` bytes from `offset` on, or over as many of
    // them as the span holds.
    ByteReader64 Part(std::uint64_t offset, std::uint64_t count) const { return ReaderAt(offset).span(count); }
    // A mapped file is read a page at a time where a reader reads (its
    // headers and indexes are small and far apart), without read-ahead,
    // until it is played.  A reader about to read a range whole (an index,
    // a movie header) says so first, and its pages are read together; one
    // about to walk a range from chunk header to chunk header says that,
    // and the pages around each header are read ahead as it goes.
    void WillRead(std::uint64_t offset, std::uint64_t count) const {
        if (window_ != nullptr) window_->WillRead(offset, count);
    }
    void WillWalk(std::uint64_t offset, std::uint64_t count) const {
        if (window_ != nullptr) window_->WillWalk(offset, count);
    }
    // The bytes in place; only valid after Has(offset, count).
    const std::uint8_t *At(std::uint64_t offset) const {
        if (window_ != nullptr) window_->Reading(offset);
        return data_ + offset;
    }

private:
    const std::uint8_t *data_ = nullptr;
    std::uint64_t size_ = 0;
    PageWindow *window_ = nullptr;
};

// Inputs of more bytes than this are refused, files and pipes alike (a
// pipe's bytes are held in memory).
constexpr std::uint64_t kMaxInputBytes = std::uint64_t{64} << 30;

// The file's bytes for as long as the object lives.
class MappedFile {
public:
    MappedFile() = default;
    ~MappedFile();
    MappedFile(const MappedFile &) = delete;
    MappedFile &operator=(const MappedFile &) = delete;

    // Maps `path`, or reads it whole when it is a pipe ("-" is standard
    // input; /dev/stdin and /dev/fd/N name pipes too); on failure gives
    // false and a message (the system's reason).
    bool Open(const std::string &path, std::string &error);
    ByteSpan bytes() const { return ByteSpan(data_, size_, window_.get()); }

    // The file is now read front to back (playing): read ahead.
    void ReadInOrder();

    // True when `path` names the regular file that was opened, by whatever
    // name (the same device and inode: a link, another path).
    bool IsFile(const std::string &path) const;
    // The same for the file open as descriptor `fd`.
    bool IsFile(int fd) const;

private:
    bool ReadPipe(int fd, std::string &error);

    const std::uint8_t *data_ = nullptr;
    std::uint64_t size_ = 0;
    bool mapped_ = false;
    std::unique_ptr<PageWindow> window_;
    std::vector<std::uint8_t> copy_;  // a pipe's bytes
    bool regular_ = false;            // a regular file: device_ and inode_ name it
    dev_t device_ = 0;
    ino_t inode_ = 0;
};

}  // namespace dovu::host
