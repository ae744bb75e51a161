// Preloaded into a program under test (LD_PRELOAD): a file system that
// keeps no file locks, as some network and user-space file systems are.
// Every request for a lock fails with ENOLCK; every other fcntl call goes
// to the C library as it is.
#include <dlfcn.h>
#include <fcntl.h>

#include <cerrno>
#include <cstdarg>
#include <cstdint>

namespace {

using Fcntl = int (*)(int, int, ...);

bool is_lock_request(int cmd) {
    return cmd == F_SETLK || cmd == F_SETLKW || cmd == F_OFD_SETLK || cmd == F_OFD_SETLKW;
}

int forward(const char* name, int fd, int cmd, uintptr_t arg) {
    static Fcntl real[2] = {nullptr, nullptr};
    Fcntl& f = real[name[5] == '6' ? 1 : 0];
    if (f == nullptr) f = reinterpret_cast<Fcntl>(dlsym(RTLD_NEXT, name));
    if (f == nullptr) {
        errno = ENOSYS;
        return -1;
    }
    return f(fd, cmd, arg);
}

}  // namespace

extern "C" int fcntl(int fd, int cmd, ...) {
    va_list args;
    va_start(args, cmd);
    uintptr_t arg = va_arg(args, uintptr_t);
    va_end(args);
    if (is_lock_request(cmd)) {
        errno = ENOLCK;
        return -1;
    }
    return forward("fcntl", fd, cmd, arg);
}

extern "C" int fcntl64(int fd, int cmd, ...) {
    va_list args;
    va_start(args, cmd);
    uintptr_t arg = va_arg(args, uintptr_t);
    va_end(args);
    if (is_lock_request(cmd)) {
        errno = ENOLCK;
        return -1;
    }
    return forward("fcntl64", fd, cmd, arg);
}
