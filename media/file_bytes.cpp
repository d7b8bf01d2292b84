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
        window_ = std::make_unique<PageWindow>(data_, size_);
    }
    close(fd);
    return true;
}

}  // namespace dovu::host
