// The Linux calls of linux_calls.h over Emscripten's C library.
#include "platform/web/linux_calls.h"

#define _GNU_SOURCE 1
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>

#include <cerrno>

int renameat2(int olddirfd, const char* oldpath, int newdirfd, const char* newpath, unsigned flags) {
    if ((flags & ~RENAME_NOREPLACE) != 0) {
        errno = EINVAL;
        return -1;
    }
    struct stat st;
    if ((flags & RENAME_NOREPLACE) != 0 && fstatat(newdirfd, newpath, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        errno = EEXIST;
        return -1;
    }
    return renameat(olddirfd, oldpath, newdirfd, newpath);
}

// The console's wait for input (the POSIX host's): Emscripten declares
// ppoll but does not define it.  No signal reaches a page, so the mask has
// nothing to let through while waiting.
extern "C" int ppoll(struct pollfd* fds, nfds_t n, const struct timespec* timeout, const sigset_t*) {
    int ms = timeout == nullptr ? -1 : static_cast<int>(timeout->tv_sec * 1000 + timeout->tv_nsec / 1000000);
    return poll(fds, n, ms);
}
