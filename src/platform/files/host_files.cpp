// Host files of the POSIX host: reading data files, directory search, the
// trace log, the write lock and the program's path.  Shared by the POSIX host
// and the test double, so that the tests see real files.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "diskregen/text.h"
#include "platform/common/open_files.h"
#include "platform/common/reasons.h"
#include "platform/files/file_lock.h"
#include "platform/platform.h"

namespace {

// Open files by handle (open_files.h), -1 in a free slot.
int g_fds[kMaxOpenFiles] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};

HostFile remember(int fd) {
    HostFile f = open_files_add(g_fds, -1, fd);
    if (f == 0) close(fd);
    return f;
}

// Notes why a file call failed, for host_file_last_error; returns fail.
template <typename T>
T file_failure(T fail, MessageId what, int error) {
    file_failure_note(what, errno_reason(error));
    return fail;
}

int fd_of(HostFile f) { return open_files_get(g_fds, -1, f); }

int clear_nonblock(int fd) {
    int flags = fcntl(fd, F_GETFL);
    return flags < 0 ? -1 : fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
}

// Resolves path to an existing entry: the exact name, or else the first
// entry of its directory whose name matches case-insensitively (sets copied
// from FAT media often arrive in lower case).  Returns false when neither
// exists.
bool resolve_name(const char* path, char* out, size_t cap) {
    struct stat st;
    if (stat(path, &st) == 0) {
        copy_text(out, cap, path);
        return strlen(path) < cap;
    }
    const char* slash = strrchr(path, '/');
    const char* name = slash != nullptr ? slash + 1 : path;
    if (*name == '\0') return false;
    char dir[kPathMax];
    if (slash == nullptr) {
        copy_text(dir, sizeof dir, ".");
    } else if (slash == path) {
        copy_text(dir, sizeof dir, "/");
    } else {
        size_t len = static_cast<size_t>(slash - path);
        if (len >= sizeof dir) return false;
        memcpy(dir, path, len);
        dir[len] = '\0';
    }
    DIR* d = opendir(dir);
    if (d == nullptr) return false;
    bool found = false;
    for (struct dirent* e = readdir(d); e != nullptr; e = readdir(d)) {
        if (strcasecmp(e->d_name, name) != 0) continue;
        size_t prefix = slash != nullptr ? static_cast<size_t>(name - path) : 0;
        size_t len = strlen(e->d_name);
        if (prefix + len + 1 > cap) break;
        memcpy(out, path, prefix);
        memcpy(out + prefix, e->d_name, len + 1);
        found = true;
        break;
    }
    closedir(d);
    return found;
}

// Only a regular file is a data file.  O_NONBLOCK keeps the open of a FIFO
// from waiting for a writer; it is refused by fstat and never read.
int open_for_reading(const char* path) {
    int fd;
    do {
        fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

}  // namespace

HostFile host_open_read(const char* path) {
    // The exact name first: the common case costs no search and no stat.
    int fd = open_for_reading(path);
    if (fd < 0 && errno == ENOENT) {
        char real[kPathMax];
        if (!resolve_name(path, real, sizeof real)) return file_failure(0, MSG_WHAT_CANNOT_OPEN, ENOENT);
        fd = open_for_reading(real);
    }
    if (fd < 0) return file_failure(0, MSG_WHAT_CANNOT_OPEN, errno);
    struct stat st {};
    if (fstat(fd, &st) != 0 || clear_nonblock(fd) != 0) {
        int error = errno;
        close(fd);
        return file_failure(0, MSG_WHAT_CANNOT_OPEN, error);
    }
    if (!S_ISREG(st.st_mode)) {
        close(fd);
        Reason why;
        reason_make(&why, MSG_REASON_NOT_REGULAR);
        file_failure_note(MSG_WHAT_CANNOT_OPEN, why);
        return 0;
    }
    HostFile f = remember(fd);
    return f != 0 ? f : file_failure(0, MSG_WHAT_CANNOT_OPEN, EMFILE);
}

int host_seek(HostFile f, uint64_t offset) {
    int fd = fd_of(f);
    if (fd < 0) return file_failure(-1, MSG_WHAT_SEEK, EBADF);
    static_assert(sizeof(off_t) >= 8, "offsets beyond 4 GiB");
    if (offset > static_cast<uint64_t>(INT64_MAX)) return file_failure(-1, MSG_WHAT_SEEK, EINVAL);
    if (lseek(fd, static_cast<off_t>(offset), SEEK_SET) == static_cast<off_t>(offset)) return 0;
    return file_failure(-1, MSG_WHAT_SEEK, errno);
}

int host_file_size(HostFile f, uint64_t* size) {
    struct stat st {};
    if (fstat(fd_of(f), &st) != 0) return file_failure(-1, MSG_WHAT_READ, errno);
    *size = static_cast<uint64_t>(st.st_size);
    return 0;
}

int32_t host_read(HostFile f, void* buf, uint32_t n) {
    int fd = fd_of(f);
    if (fd < 0) return file_failure(-1, MSG_WHAT_READ, EBADF);
    uint32_t done = 0;
    while (done < n) {
        ssize_t r = read(fd, static_cast<char*>(buf) + done, n - done);
        if (r < 0) {
            if (errno == EINTR) continue;
            return file_failure(-1, MSG_WHAT_READ, errno);
        }
        if (r == 0) break;  // end of file: a short count, never a wait
        done += static_cast<uint32_t>(r);
    }
    return static_cast<int32_t>(done);
}

void host_close(HostFile f) {
    int fd = fd_of(f);
    if (fd < 0) return;
    close(fd);
    g_fds[f - 1] = -1;
}

bool host_resolve_path(const char* path, char* out, size_t cap) { return resolve_name(path, out, cap); }

bool host_argument_is_path(const char* arg) { return arg[0] != '\0' && arg[0] != '-' && strchr(arg + 1, '/') != nullptr; }

bool host_path_exists(const char* path) {
    char real[kPathMax];
    return resolve_name(path, real, sizeof real);
}

bool host_find_file(const char* path, uint64_t* size) {
    char real[kPathMax];
    if (!resolve_name(path, real, sizeof real)) return false;
    struct stat st;
    if (stat(real, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    if (size != nullptr) *size = static_cast<uint64_t>(st.st_size);
    return true;
}

HostFile host_open_log(const char* path, Reason* reason) {
    // O_NONBLOCK: opening a FIFO must not wait for a reader.  The log is a
    // regular file or nothing; a FIFO without a reader fails with ENXIO.
    int fd;
    do {
        fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0644);
    } while (fd < 0 && errno == EINTR);
    struct stat st;
    if (fd < 0) {
        int error = errno;
        if (lstat(path, &st) == 0 && !S_ISREG(st.st_mode))
            reason_make(reason, MSG_REASON_NOT_REGULAR);
        else
            *reason = errno_reason(error);
        return 0;
    }
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || clear_nonblock(fd) != 0) {
        close(fd);
        reason_make(reason, MSG_REASON_NOT_REGULAR);
        return 0;
    }
    HostFile f = remember(fd);
    if (f == 0) reason_make(reason, MSG_REASON_TOO_MANY_OPEN);
    return f;
}

int lock_for_writing(int fd) {
    int r;
#ifdef F_OFD_SETLK
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;  // to the end, however far the file grows
    do {
        r = fcntl(fd, F_OFD_SETLK, &lock);
    } while (r != 0 && errno == EINTR);
    if (r == 0) return 0;
    if (errno == EAGAIN || errno == EACCES) return 1;
#else
    // Where open-file-description locks are missing, flock's lock also
    // belongs to the open file, which is the rule the callers rely on.
    do {
        r = flock(fd, LOCK_EX | LOCK_NB);
    } while (r != 0 && errno == EINTR);
    if (r == 0) return 0;
    if (errno == EWOULDBLOCK) return 1;
#endif
    return errno == ENOLCK || errno == EOPNOTSUPP || errno == EINVAL ? kNoFileLocks : -1;
}

HostFile host_lock_file(const char* path, bool* busy, Reason* reason) {
    *busy = false;
    // O_NONBLOCK: a FIFO at path must not hold the tool; O_NOFOLLOW: the
    // lock is on the file itself, and a link is never replaced anyway.
    int fd;
    do {
        fd = open(path, O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    reason_clear(reason);
    if (fd < 0) {
        *reason = errno_reason(errno);
        return 0;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        reason_make(reason, MSG_REASON_NOT_REGULAR);
        return 0;
    }
    int r = lock_for_writing(fd);
    if (r == kNoFileLocks) {
        reason_make(reason, MSG_REASON_NO_FILE_LOCKS);
        r = 0;
    }
    if (r != 0) {
        int error = errno;
        close(fd);
        *busy = r == 1;
        if (r == 1)
            reason_make(reason, shared_reason(SharedCause::kInUse));
        else
            *reason = errno_reason(error);
        return 0;
    }
    HostFile f = remember(fd);
    if (f == 0) reason_make(reason, MSG_REASON_TOO_MANY_OPEN);
    return f;
}

int host_write(HostFile f, const void* bytes, uint32_t n, Reason* reason) {
    int fd = fd_of(f);
    if (fd < 0) {
        reason_make(reason, MSG_REASON_NOT_OPEN);
        return -1;
    }
    uint32_t done = 0;
    while (done < n) {
        ssize_t r = write(fd, static_cast<const char*>(bytes) + done, n - done);
        if (r < 0) {
            if (errno == EINTR) continue;
            *reason = errno_reason(errno);
            return -1;
        }
        done += static_cast<uint32_t>(r);
    }
    return 0;
}

namespace {

// cwd + "/" + relative, cut to cap; leading "./" steps add nothing.
void absolute_from_cwd(const char* relative, char* out, size_t cap) {
    while (relative[0] == '.' && relative[1] == '/') {
        relative += 2;
        while (relative[0] == '/') ++relative;
    }
    char cwd[kPathMax];
    if (getcwd(cwd, sizeof cwd) == nullptr) {
        copy_text(out, cap, relative);
        return;
    }
    copy_text(out, cap, cwd);
    size_t used = strlen(out);
    if (used + 1 < cap && (used == 0 || out[used - 1] != '/')) {
        out[used++] = '/';
        out[used] = '\0';
    }
    copy_text(out + used, cap - used, relative);
}

}  // namespace

void host_program_path(const char* argv0, char* out, size_t cap) {
    if (cap == 0) return;
    out[0] = '\0';
    if (argv0[0] == '/') {
        copy_text(out, cap, argv0);
        return;
    }
    if (strchr(argv0, '/') != nullptr || argv0[0] == '\0') {
        absolute_from_cwd(argv0, out, cap);
        return;
    }
    // A bare name: the first executable of that name along PATH; when none
    // is found, the name in the working directory.
    const char* path_var = host_getenv("PATH");
    const char* p = path_var != nullptr ? path_var : "";
    while (path_var != nullptr) {
        const char* end = strchr(p, ':');
        size_t len = end != nullptr ? static_cast<size_t>(end - p) : strlen(p);
        char candidate[kPathMax];
        if (len == 0) {
            candidate[0] = '.';
            len = 1;
        } else if (len < sizeof candidate) {
            memcpy(candidate, p, len);
        } else {
            len = 0;
        }
        if (len > 0 && len + 2 + strlen(argv0) <= sizeof candidate) {
            candidate[len] = '/';
            copy_text(candidate + len + 1, sizeof candidate - len - 1, argv0);
            struct stat st;
            if (stat(candidate, &st) == 0 && S_ISREG(st.st_mode) && access(candidate, X_OK) == 0) {
                if (candidate[0] == '/')
                    copy_text(out, cap, candidate);
                else
                    absolute_from_cwd(candidate, out, cap);
                return;
            }
        }
        if (end == nullptr) break;
        p = end + 1;
    }
    absolute_from_cwd(argv0, out, cap);
}
