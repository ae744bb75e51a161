// The host's open files, alike on every host: the table that numbers them
// (a HostFile), over whatever the system opens a file as (a descriptor, a
// handle), the note of why a file call failed (host_file_last_error) and
// the closing of them all (host_close_all).
#pragma once

#include "platform/platform.h"

// Handle n is slot n - 1.  A small table keeps host_close_all honest and a
// stray handle harmless.
constexpr int kMaxOpenFiles = 16;

// Puts file into the first slot that holds none.  Returns its handle, or 0
// when every slot is taken (the caller then closes file).
template <typename Slot>
HostFile open_files_add(Slot (&slots)[kMaxOpenFiles], Slot none, Slot file) {
    for (int i = 0; i < kMaxOpenFiles; ++i) {
        if (slots[i] == none) {
            slots[i] = file;
            return i + 1;
        }
    }
    return 0;
}

// The file that handle f names, none for a handle out of the table's range
// or a slot that holds nothing.
template <typename Slot>
Slot open_files_get(const Slot (&slots)[kMaxOpenFiles], Slot none, HostFile f) {
    if (f < 1 || f > kMaxOpenFiles) return none;
    return slots[f - 1];
}

// Notes why a file call failed, "what: why" (MSG_BECAUSE of the entry
// what and the reason why), for host_file_last_error.
void file_failure_note(MessageId what, const Reason& why);
