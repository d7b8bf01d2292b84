/* SPDX-License-Identifier: BSD-2-Clause */
/*
 * dovu-peak-rss PROGRAM ARG...: runs PROGRAM with the arguments, its
 * standard output to /dev/null, and prints its peak resident size in KiB
 * (ru_maxrss from wait4) on standard output.  Exits with the program's
 * status, 125 when it cannot be run.
 *
 * Linux counts in a child's ru_maxrss the memory its process held before
 * the exec: all that a fork copied from the parent, or with vfork the
 * parent's own peak.  dovu-bench holds the files and libavcodec, so it asks
 * this small program, whose fork copies almost nothing, to start the player.
 */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char **argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: dovu-peak-rss PROGRAM ARG...\n");
        return 125;
    }
    pid_t child = fork();
    if (child < 0) {
        fprintf(stderr, "dovu-peak-rss: cannot fork: %s\n", strerror(errno));
        return 125;
    }
    if (child == 0) {
        int devNull = open("/dev/null", O_WRONLY);
        if (devNull < 0 || dup2(devNull, STDOUT_FILENO) < 0) _exit(125);
        close(devNull);
        execv(argv[1], argv + 1);
        fprintf(stderr, "dovu-peak-rss: cannot run %s: %s\n", argv[1], strerror(errno));
        _exit(125);
    }
    int status = 0;
    struct rusage usage;
    memset(&usage, 0, sizeof usage);
    pid_t waited;
    do {
        waited = wait4(child, &status, 0, &usage);
    } while (waited < 0 && errno == EINTR);
    if (waited < 0) {
        fprintf(stderr, "dovu-peak-rss: cannot wait for %s: %s\n", argv[1], strerror(errno));
        return 125;
    }
    printf("%ld\n", usage.ru_maxrss);
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    fprintf(stderr, "dovu-peak-rss: %s ended by signal %d\n", argv[1], WTERMSIG(status));
    return 125;
}
