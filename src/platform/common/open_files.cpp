// The note of why a file call failed and the closing of every open file,
// alike on every host.
#include "platform/common/open_files.h"

#include <cstdio>

namespace {

char g_file_error[160];

}  // namespace

void file_failure_note(const char* what, const char* why) {
    snprintf(g_file_error, sizeof g_file_error, "%s: %s", what, why);
}

const char* host_file_last_error() { return g_file_error; }

void host_close_all() {
    for (int i = 0; i < kMaxOpenFiles; ++i) host_close(i + 1);
}
