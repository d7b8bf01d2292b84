/* A full disk for a program under test: preloaded (LD_PRELOAD), it makes
 * every write to a regular file fail with ENOSPC, as a file system that has
 * run out of room does, while pipes and terminals still take output. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

static int IsRegularFile(int descriptor) {
    struct stat status;
    return fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode);
}

ssize_t write(int descriptor, const void *buffer, size_t size) {
    static ssize_t (*next)(int, const void *, size_t);
    if (IsRegularFile(descriptor) && size > 0) {
        errno = ENOSPC;
        return -1;
    }
    if (next == NULL) next = (ssize_t(*)(int, const void *, size_t))dlsym(RTLD_NEXT, "write");
    return next(descriptor, buffer, size);
}

ssize_t pwrite(int descriptor, const void *buffer, size_t size, off_t offset) {
    static ssize_t (*next)(int, const void *, size_t, off_t);
    if (IsRegularFile(descriptor) && size > 0) {
        errno = ENOSPC;
        return -1;
    }
    if (next == NULL) next = (ssize_t(*)(int, const void *, size_t, off_t))dlsym(RTLD_NEXT, "pwrite");
    return next(descriptor, buffer, size, offset);
}

ssize_t writev(int descriptor, const struct iovec *vector, int count) {
    static ssize_t (*next)(int, const struct iovec *, int);
    if (IsRegularFile(descriptor) && count > 0) {
        errno = ENOSPC;
        return -1;
    }
    if (next == NULL) next = (ssize_t(*)(int, const struct iovec *, int))dlsym(RTLD_NEXT, "writev");
    return next(descriptor, vector, count);
}
