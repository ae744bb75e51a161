// diskpack's own needs of a POSIX system.
#include "tool_os.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/common/reasons.h"
#include "platform/platform.h"
#include "words.h"

const char kPathSeparators[] = "/";

int open_input_file(const std::string& path, uint64_t* size, std::string* reason) {
    // O_NONBLOCK: opening a FIFO must not wait for a writer.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        *reason = say(errno_reason(errno));
        return -1;
    }
    struct stat st{};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        *reason = say(S_ISDIR(st.st_mode) ? MSG_REASON_IS_DIRECTORY : MSG_REASON_NOT_REGULAR);
        close(fd);
        return -1;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    *size = static_cast<uint64_t>(st.st_size);
    return fd;
}

bool read_at(int fd, uint64_t offset, uint8_t* buf, size_t n) {
    ssize_t got;
    do {
        got = pread(fd, buf, n, static_cast<off_t>(offset));
    } while (got < 0 && errno == EINTR);
    return got == static_cast<ssize_t>(n);
}

EntryKind entry_at(const std::string& path, bool follow_links, uint64_t* size, std::string* reason) {
    struct stat st;
    if ((follow_links ? stat(path.c_str(), &st) : lstat(path.c_str(), &st)) != 0) {
        *reason = say(errno_reason(errno));
        return errno == ENOENT ? EntryKind::kMissing : EntryKind::kUnknown;
    }
    if (S_ISREG(st.st_mode)) {
        if (size != nullptr) *size = static_cast<uint64_t>(st.st_size);
        return EntryKind::kRegular;
    }
    if (S_ISDIR(st.st_mode)) return EntryKind::kDirectory;
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return EntryKind::kDevice;
    if (S_ISFIFO(st.st_mode)) return EntryKind::kFifo;
    if (S_ISSOCK(st.st_mode)) return EntryKind::kSocket;
    if (S_ISLNK(st.st_mode)) return EntryKind::kLink;
    return EntryKind::kOther;
}

std::vector<std::string> folder_entries(const std::string& folder) {
    std::vector<std::string> names;
    DIR* d = opendir(folder.c_str());
    if (d == nullptr) return names;
    for (dirent* e = readdir(d); e != nullptr; e = readdir(d)) names.emplace_back(e->d_name);
    closedir(d);
    return names;
}

bool same_file(const std::string& a, const std::string& b) {
    struct stat sa;
    struct stat sb;
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

int create_temp_beside(const std::string& path, std::string* temp, std::string* reason) {
    std::string tmpl = path + ".tmp-XXXXXX";
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    int fd = mkstemp(name.data());
    if (fd < 0) {
        *reason = say(errno_reason(errno));
        return -1;
    }
    *temp = name.data();
    return fd;
}

bool finish_output_file(int fd, unsigned mode, std::string* reason) {
    bool ok = fchmod(fd, mode) == 0 && fsync(fd) == 0;
    int saved = errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        saved = errno;
    }
    if (!ok) *reason = say(errno_reason(saved));
    return ok;
}

bool remove_file(const std::string& path, std::string* reason) {
    if (unlink(path.c_str()) == 0 || errno == ENOENT) return true;
    if (reason != nullptr) *reason = say(errno_reason(errno));
    return false;
}

namespace {

sigset_t g_held_from;

void interruption_signals(sigset_t* set) {
    sigemptyset(set);
    sigaddset(set, SIGINT);
    sigaddset(set, SIGTERM);
    sigaddset(set, SIGHUP);
}

}  // namespace

void hold_interruptions() {
    sigset_t set;
    interruption_signals(&set);
    sigprocmask(SIG_BLOCK, &set, &g_held_from);
}

bool interruption_arrived() {
    sigset_t pending;
    if (sigpending(&pending) != 0) return false;
    return sigismember(&pending, SIGINT) == 1 || sigismember(&pending, SIGTERM) == 1 ||
           sigismember(&pending, SIGHUP) == 1;
}

// A signal that arrived meanwhile is delivered here, and ends the process.
void release_interruptions() { sigprocmask(SIG_SETMASK, &g_held_from, nullptr); }

#if DISKPACK_TEST_HOOKS
void test_pause(const char* step) {
    static bool paused = false;
    const char* want = getenv("DISKPACK_TEST_PAUSE");
    if (paused || want == nullptr || strcmp(want, step) != 0) return;
    paused = true;
    raise(SIGSTOP);
}
#else
void test_pause(const char*) {}
#endif

unsigned file_mode(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return 0;
    return st.st_mode & 07777;
}

bool utc_time(int64_t seconds, struct tm* out) {
    time_t t = static_cast<time_t>(seconds);
    return gmtime_r(&t, out) != nullptr;
}

std::string write_failure_reason(int error, int, bool* reader_gone) {
    *reader_gone = error == EPIPE;
    return say(error != 0 ? errno_reason(error) : reason_of(MSG_REASON_WRITE_ERROR));
}

bool text_output_utf8() { return host_console_is_utf8(); }
