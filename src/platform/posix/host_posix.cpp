// The POSIX host: console, process, clock, environment and memory.
#include <langinfo.h>
#include <time.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"

void host_console_write(const void* bytes, size_t n) { fwrite(bytes, 1, n, stdout); }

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

void host_exit(int code) {
    fflush(stdout);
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
