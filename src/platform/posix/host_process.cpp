// The process's end, the clock, the user's language, the environment and
// memory on a POSIX system: the real host's (with host_posix.cpp) and the
// page's (with web/host_web.cpp), which Emscripten's C library serves alike.
#include <time.h>

#include <cstdio>
#include <cstdlib>

#include "platform/common/exit_unwind.h"
#include "platform/platform.h"

void host_exit(int code) {
    fflush(stdout);
    if (exit_unwinds()) throw HostExit{code};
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

// The locale variables are the user's language here.
const char* host_ui_language() { return nullptr; }

const char* host_getenv(const char* name) { return getenv(name); }

void* host_far_alloc(uint32_t size) {
    if (size == 0) return nullptr;
    return malloc(size);
}

void host_far_free(void* block) { free(block); }
