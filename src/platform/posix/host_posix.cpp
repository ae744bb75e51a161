// The POSIX host: console, process, clock, environment and memory.
#include <fcntl.h>
#include <langinfo.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"

namespace {

constexpr size_t kKeptSize = 4096;
int g_muted = 0;
char g_kept[kKeptSize];
size_t g_kept_len = 0;
int g_exit_unwinds = 0;

// Keeps the newest bytes: when full, the oldest half goes.
void keep(const char* bytes, size_t n) {
    if (n >= kKeptSize - 1) {
        bytes += n - (kKeptSize - 1);
        n = kKeptSize - 1;
    }
    if (g_kept_len + n > kKeptSize - 1) {
        size_t drop = g_kept_len + n - (kKeptSize - 1);
        memmove(g_kept, g_kept + drop, g_kept_len - drop);
        g_kept_len -= drop;
    }
    memcpy(g_kept + g_kept_len, bytes, n);
    g_kept_len += n;
    g_kept[g_kept_len] = '\0';
}

}  // namespace

void host_console_write(const void* bytes, size_t n) {
    if (g_muted) {
        keep(static_cast<const char*>(bytes), n);
        return;
    }
    fwrite(bytes, 1, n, stdout);
}

void host_console_mute(int on) {
    g_muted = on;
    g_kept_len = 0;
    g_kept[0] = '\0';
}

const char* host_console_kept() { return g_kept; }

void host_set_exit_unwinds(int on) { g_exit_unwinds = on; }

void host_console_flush() { fflush(stdout); }

int host_console_read_line(char* buf, int cap) {
    fflush(stdout);
    if (cap <= 0) return -1;
    if (fgets(buf, cap, stdin) == nullptr) {
        buf[0] = '\0';
        return -1;
    }
    return static_cast<int>(strlen(buf));
}

int host_console_is_utf8() {
    setlocale(LC_ALL, "");
    const char* codeset = nl_langinfo(CODESET);
    return codeset != nullptr && (strcmp(codeset, "UTF-8") == 0 || strcmp(codeset, "utf8") == 0);
}

void host_error_line(const char* text) {
    fflush(stdout);
    fprintf(stderr, "%s\n", text);
}

void host_guard_standard_descriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free descriptor is fd itself: the ones below are open.
        int got = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (got == fd) continue;
        if (got >= 0) close(got);
        _exit(1);
    }
}

void host_exit(int code) {
    fflush(stdout);
    if (g_exit_unwinds) throw HostExit{code};
    exit(code);
}

void host_local_time(HostTime* t) {
    time_t now = time(nullptr);
    struct tm tm_now;
    localtime_r(&now, &tm_now);
    t->year = tm_now.tm_year + 1900;
    t->month = tm_now.tm_mon + 1;
    t->day = tm_now.tm_mday;
    t->hour = tm_now.tm_hour;
    t->minute = tm_now.tm_min;
    t->second = tm_now.tm_sec;
}

const char* host_getenv(const char* name) { return getenv(name); }

void* host_far_alloc(uint32_t size) {
    if (size == 0 || size > 64512) return nullptr;
    return malloc(size);
}

void host_far_free(void* block) { free(block); }
