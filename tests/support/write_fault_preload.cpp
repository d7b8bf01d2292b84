// SPDX-License-Identifier: BSD-2-Clause
// Preloaded (LD_PRELOAD) into a program under test to give it the faults of
// a real machine at a chosen moment.  Only writes to regular files other
// than standard output and error count (write, pwrite and writev alike): the
// messages still get out, and pipes and terminals still take output.
//
//   DOVU_FAULT_WRITE_BUDGET=N   after N bytes, writes fail with ENOSPC, as
//                               on a full disk (the write that crosses N is
//                               cut short at N)
//   DOVU_FAULT_SIGNAL=S         when a write would pass DOVU_FAULT_SIGNAL_AFTER
//   DOVU_FAULT_SIGNAL_AFTER=N   bytes, signal S goes to the process, and the
//                               write waits (up to 10 s) for it to take effect
//   DOVU_FAULT_FLIP_BYTE=N      byte N (from 0) of those written goes to the
//                               file with its bits inverted, as from a disk
//                               that damages what it keeps (write only)
//
// Built with DOVU_FAULT_FULL_DISK, the disk is full from the start: the
// budget is 0 whatever the environment says.
#include <dlfcn.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace {

long long Setting(const char *name) {
    const char *text = std::getenv(name);
    return text == nullptr ? -1 : std::atoll(text);
}

long long WriteBudget() {
#ifdef DOVU_FAULT_FULL_DISK
    return 0;
#else
    return Setting("DOVU_FAULT_WRITE_BUDGET");
#endif
}

std::atomic<long long> written{0};

bool IsRegularFile(int fd) {
    struct stat status;
    return fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
}

// How many of `size` bytes for `fd` the write may take: all of them, fewer
// when it crosses the budget, or -1 (errno ENOSPC) when none is left.
// `first` is the count of bytes written before these, or -1 for writes
// that do not count.
long long Admit(int fd, size_t size, long long *first = nullptr) {
    static const long long budget = WriteBudget();
    static const long long signalAfter = Setting("DOVU_FAULT_SIGNAL_AFTER");
    static const long long signalNumber = Setting("DOVU_FAULT_SIGNAL");
    if (first != nullptr) *first = -1;
    if (fd <= STDERR_FILENO || !IsRegularFile(fd)) return static_cast<long long>(size);
    const long long before = written.fetch_add(static_cast<long long>(size));
    if (first != nullptr) *first = before;
    static std::atomic<bool> signalled{false};
    if (signalNumber > 0 && signalAfter >= 0 && before + static_cast<long long>(size) > signalAfter &&
        !signalled.exchange(true)) {
        kill(getpid(), static_cast<int>(signalNumber));
        for (int i = 0; i < 1000; ++i) {
            const timespec pause{0, 10'000'000};
            nanosleep(&pause, nullptr);
        }
    }
    if (budget < 0 || before + static_cast<long long>(size) <= budget) return static_cast<long long>(size);
    const long long room = budget - before;
    if (room <= 0) {
        errno = ENOSPC;
        return -1;
    }
    return room;
}

template <class Function>
Function Next(const char *name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" ssize_t write(int fd, const void *bytes, size_t size) {
    static const auto next = Next<ssize_t (*)(int, const void *, size_t)>("write");
    static const long long flip = Setting("DOVU_FAULT_FLIP_BYTE");
    long long first = -1;
    const long long admitted = Admit(fd, size, &first);
    if (admitted < 0) return -1;
    if (flip >= 0 && first >= 0 && flip >= first && flip < first + admitted) {
        std::vector<unsigned char> damaged(static_cast<const unsigned char *>(bytes),
                                           static_cast<const unsigned char *>(bytes) + admitted);
        damaged[static_cast<std::size_t>(flip - first)] ^= 0xFF;
        return next(fd, damaged.data(), damaged.size());
    }
    return next(fd, bytes, static_cast<size_t>(admitted));
}

extern "C" ssize_t pwrite(int fd, const void *bytes, size_t size, off_t offset) {
    static const auto next = Next<ssize_t (*)(int, const void *, size_t, off_t)>("pwrite");
    const long long admitted = Admit(fd, size);
    return admitted < 0 ? -1 : next(fd, bytes, static_cast<size_t>(admitted), offset);
}

// A vector that crosses the budget is written as far as the budget goes.
extern "C" ssize_t writev(int fd, const struct iovec *vector, int count) {
    static const auto next = Next<ssize_t (*)(int, const struct iovec *, int)>("writev");
    size_t size = 0;
    for (int i = 0; i < count; ++i) size += vector[i].iov_len;
    long long admitted = Admit(fd, size);
    if (admitted < 0 || admitted == static_cast<long long>(size)) return admitted < 0 ? -1 : next(fd, vector, count);
    int taken = 0;
    while (taken < count && admitted >= static_cast<long long>(vector[taken].iov_len)) {
        admitted -= static_cast<long long>(vector[taken].iov_len);
        ++taken;
    }
    ssize_t done = taken > 0 ? next(fd, vector, taken) : 0;
    if (done < 0 || taken == count || admitted == 0) return done;
    const ssize_t rest = Next<ssize_t (*)(int, const void *, size_t)>("write")(fd, vector[taken].iov_base,
                                                                               static_cast<size_t>(admitted));
    return rest < 0 ? done : done + rest;
}
