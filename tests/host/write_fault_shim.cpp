// Preloaded (LD_PRELOAD) into a program under test to give it the faults of
// a real machine at a chosen moment.  Only writes to regular files other
// than standard output and error count: the messages still get out.
//
//   DOVU_FAULT_WRITE_BUDGET=N   after N bytes, writes fail with ENOSPC, as
//                               on a full disk (the write that crosses N is
//                               cut short at N)
//   DOVU_FAULT_SIGNAL=S         when a write would pass DOVU_FAULT_SIGNAL_AFTER
//   DOVU_FAULT_SIGNAL_AFTER=N   bytes, signal S goes to the process, and the
//                               write waits (up to 10 s) for it to take effect
#include <dlfcn.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <ctime>

namespace {

using WriteFunction = ssize_t (*)(int, const void *, size_t);

long long Setting(const char *name) {
    const char *text = std::getenv(name);
    return text == nullptr ? -1 : std::atoll(text);
}

std::atomic<long long> written{0};

bool IsRegularFile(int fd) {
    struct stat status;
    return fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
}

}  // namespace

extern "C" ssize_t write(int fd, const void *bytes, size_t size) {
    static const WriteFunction next = reinterpret_cast<WriteFunction>(dlsym(RTLD_NEXT, "write"));
    static const long long budget = Setting("DOVU_FAULT_WRITE_BUDGET");
    static const long long signalAfter = Setting("DOVU_FAULT_SIGNAL_AFTER");
    static const long long signalNumber = Setting("DOVU_FAULT_SIGNAL");
    if (fd <= STDERR_FILENO || !IsRegularFile(fd)) return next(fd, bytes, size);
    const long long before = written.fetch_add(static_cast<long long>(size));
    static std::atomic<bool> signalled{false};
    if (signalNumber > 0 && signalAfter >= 0 && before + static_cast<long long>(size) > signalAfter &&
        !signalled.exchange(true)) {
        kill(getpid(), static_cast<int>(signalNumber));
        for (int i = 0; i < 1000; ++i) {
            const timespec pause{0, 10'000'000};
            nanosleep(&pause, nullptr);
        }
    }
    if (budget >= 0 && before + static_cast<long long>(size) > budget) {
        const long long room = budget - before;
        if (room <= 0) {
            errno = ENOSPC;
            return -1;
        }
        return next(fd, bytes, static_cast<size_t>(room));
    }
    return next(fd, bytes, size);
}
