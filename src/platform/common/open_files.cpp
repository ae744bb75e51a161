// The note of why a file call failed and the closing of every open file,
// alike on every host.
#include "platform/common/open_files.h"

namespace {

Reason g_file_error;  // zero-filled: no reason yet

}  // namespace

void file_failure_note(MessageId what, const Reason& why) { reason_make(&g_file_error, MSG_BECAUSE, {what, why}); }

const Reason& host_file_last_error() { return g_file_error; }

void host_close_all() {
    for (int i = 0; i < kMaxOpenFiles; ++i) host_close(i + 1);
}
