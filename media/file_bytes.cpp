#include "media/file_bytes.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace dovu::host {

MappedFile::~MappedFile() {
    if (mapped_) munmap(const_cast<std::uint8_t *>(data_), size_);
}

void MappedFile::ReadInOrder() {
    if (mapped_) madvise(const_cast<std::uint8_t *>(data_), size_, MADV_SEQUENTIAL);
}

void MappedFile::ReleaseBefore(std::uint64_t offset) {
    // In steps of at least this much: one call for many frames.
    constexpr std::uint64_t kStep = std::uint64_t{4} << 20;
    if (!mapped_) return;
    const std::uint64_t page = static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
    const std::uint64_t end = std::min(offset, size_) / page * page;
    if (end < released_ + kStep && !(offset >= size_ && end > released_)) return;
    madvise(const_cast<std::uint8_t *>(data_) + released_, end - released_, MADV_DONTNEED);
    released_ = end;
}

bool MappedFile::Open(const std::string &path, std::string &error) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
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
    if (S_ISDIR(info.st_mode)) {
        error = "is a folder";
        close(fd);
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        error = "is not a regular file";
        close(fd);
        return false;
    }
    size_ = static_cast<std::uint64_t>(info.st_size);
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
        madvise(address, size_, MADV_RANDOM);
    }
    close(fd);
    return true;
}

}  // namespace dovu::host
