// The page's host: diskpack's read side runs in a web page, called by the
// page's script one command at a time (tools/diskpack/web).  How it meets
// the seam, with what Emscripten gives:
//   console      standard output and standard error are kept in memory for
//                the page (host_web.h); it is UTF-8, as the page is; no one
//                types at a page, so every read of a line meets the end of
//                input, and nothing can fail to be written
//   process      no signal reaches a page: nothing to catch; the exit of a
//                command unwinds to its caller (exit_unwind.h)
//   files        the page's own file system (Emscripten's MEMFS), through
//                the POSIX calls of platform/files
//   clock, memory, environment, the exit   posix/host_process.cpp, over
//                Emscripten's C library
//   drives       the image files chosen, only read (drive_web.cpp)
#include "platform/web/host_web.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/common/console_line.h"
#include "platform/platform.h"

namespace {

std::string g_output;
std::string g_errors;

}  // namespace

void web_output_clear() {
    g_output.clear();
    g_errors.clear();
}

const std::string& web_output() { return g_output; }

const std::string& web_errors() { return g_errors; }

void host_console_write(const void* bytes, size_t n) { g_output.append(static_cast<const char*>(bytes), n); }

void host_console_flush() {}

const Reason* host_console_output_failure() { return nullptr; }

int host_console_read_line(char* buf, int cap) {
    if (cap > 0) buf[0] = '\0';
    return -1;
}

bool host_console_is_utf8() { return true; }

void host_catch_interruptions() {}

int host_interruption() { return 0; }

void host_release_interruptions() {}

bool host_console_echoes_control() { return false; }

bool host_console_window_is_own() { return false; }

int host_console_read_closing_line(char* buf, int cap) { return host_console_read_line(buf, cap); }

void host_error_line(const char* text) {
    g_errors += text;
    g_errors += error_line_end(text);
}

void host_arguments(int*, char***) {}

void host_guard_standard_descriptors() {}

bool host_standard_output_was_closed() { return false; }

