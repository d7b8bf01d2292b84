// SPDX-License-Identifier: BSD-2-Clause
#include "media/file_bytes.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

namespace dovu::host {

namespace {

std::string TooLarge() { return "is larger than the " + std::to_string(kMaxInputBytes) + " bytes dovuplay takes"; }

}  // namespace

MappedFile::~MappedFile() {
    if (mapped_) munmap(const_cast<std::uint8_t *>(data_), size_);
}

void PageWindow::Advise(std::uint64_t offset, std::uint64_t count, int advice) const {
    static const std::uint64_t page = static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
    if (offset >= size_ || count == 0) return;
    const std::uint64_t start = offset / page * page;
    const std::uint64_t end = offset + std::min(count, size_ - offset);
    madvise(const_cast<std::uint8_t *>(data_) + start, end - start, advice);
}

void PageWindow::WillRead(std::uint64_t offset, std::uint64_t count) const { Advise(offset, count, MADV_WILLNEED); }

void PageWindow::WillWalk(std::uint64_t offset, std::uint64_t count) const { Advise(offset, count, MADV_NORMAL); }

void MappedFile::ReadInOrder() {
    if (mapped_) madvise(const_cast<std::uint8_t *>(data_), size_, MADV_SEQUENTIAL);
}

void PageWindow::Reading(std::uint64_t offset) {
    // The pages within this much behind the place are kept (a reader may
    // step back a little, to a list's start); the ones behind that are let
    // go a window at a time, one call for many reads.
    constexpr std::uint64_t kWindow = std::uint64_t{1} << 20;
    static const std::uint64_t page = static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
    if (offset < kept_) {
        // Back to an earlier place (a run that starts over after the
        // readers): what lies from there on may come into memory again.
        kept_ = offset / page * page;
        return;
    }
    if (offset - kept_ < 2 * kWindow || offset > size_) return;
    const std::uint64_t end = (offset - kWindow) / page * page;
    madvise(const_cast<std::uint8_t *>(data_) + kept_, end - kept_, MADV_DONTNEED);
    kept_ = end;
}

bool MappedFile::Open(const std::string &path, std::string &error) {
    const bool standardInput = path == "-";
    const int fd = standardInput ? fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0) : open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    struct stat info {};
    if (fstat(fd, &info) != 0) {
        error = std::strerror(errno);
        close(fd);
        return false;
    }
    if (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode)) {
        const bool read = ReadPipe(fd, error);
        close(fd);
        return read;
    }
    if (S_ISDIR(info.st_mode)) {
        error = "is a folder";
        close(fd);
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        error = isatty(fd) ? "is a terminal, not a file or a pipe" : "is not a regular file or a pipe";
        close(fd);
        return false;
    }
    regular_ = true;
    device_ = info.st_dev;
    inode_ = info.st_ino;
    size_ = static_cast<std::uint64_t>(info.st_size);
    if (size_ > kMaxInputBytes) {
        error = TooLarge();
        close(fd);
        size_ = 0;
        return false;
    }
    if (size_ > 0) {
        void *address = mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd, 0);
        if (address == MAP_FAILED) {
            error = std::strerror(errno);
            close(fd);
            size_ = 0;
            return false;
        }
        data_ = static_cast<const std::uint8_t *>(address);
        mapped_ = true;
        // The readers read headers and indexes, a little here and there: a
        // page read from the disk is read alone, not with the megabytes
        // around it that the system would read ahead of a mapping.
        madvise(address, size_, MADV_RANDOM);
        window_ = std::make_unique<PageWindow>(data_, size_);
    }
    close(fd);
    return true;
}

// Reads a pipe to its end into memory, a megabyte at a time.
bool MappedFile::ReadPipe(int fd, std::string &error) {
    constexpr std::size_t kStep = std::size_t{1} << 20;
    std::size_t filled = 0;
    try {
        for (;;) {
            if (copy_.size() - filled < kStep) copy_.resize(filled + kStep);
            const ssize_t got = read(fd, copy_.data() + filled, copy_.size() - filled);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) {
                error = std::strerror(errno);
                return false;
            }
            if (got == 0) break;
            filled += static_cast<std::size_t>(got);
            if (filled > kMaxInputBytes) {
                error = TooLarge();
                return false;
            }
        }
    } catch (const std::bad_alloc &) {
        error = "cannot hold it in memory (" + std::to_string(filled) + " bytes read)";
        return false;
    }
    copy_.resize(filled);
    copy_.shrink_to_fit();
    data_ = copy_.data();
    size_ = filled;
    return true;
}

bool MappedFile::IsFile(const std::string &path) const {
    struct stat info {};
    return regular_ && stat(path.c_str(), &info) == 0 && info.st_dev == device_ && info.st_ino == inode_;
}

bool MappedFile::IsFile(int fd) const {
    struct stat info {};
    return regular_ && fstat(fd, &info) == 0 && info.st_dev == device_ && info.st_ino == inode_;
}

}  // namespace dovu::host
