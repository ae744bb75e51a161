// The reasons that every host gives, in the same words, for the causes
// that their systems share: each host maps its own error codes (errno
// values, Windows error codes) to these causes, whose words are entries of
// the catalogue, so that a closed pipe reads "Broken pipe" on Linux and on
// Windows alike, and in the user's language.  The English words are those
// of the POSIX C library for the errno value of the cause (glibc's), the
// ones a Linux user already meets; a file in use is the words of the
// program's own write lock.  Every other reason is the system's own words,
// a value of MSG_SYSTEM_REASON.
#pragma once

#include "diskregen/reason.h"

enum class SharedCause {
    kNone,          // none of these: the host's own words
    kBrokenPipe,    // a pipe whose reader has gone
    kNoSpace,       // the device or disk is full
    kInUse,         // another process holds the file or device
    kNotFound,      // no such file, or no folder on its way
    kAccessDenied,  // the file or folder may not be opened so
};

// The entry of cause, e.g. MSG_REASON_BROKEN_PIPE; MSG_COUNT for kNone.
MessageId shared_reason(SharedCause cause);

// The cause of the C library's errno value error (both hosts' C libraries
// number these alike): EPIPE, ENOSPC, ENOENT, EACCES; kNone for others.
SharedCause cause_of_errno(int error);

// The reason for errno value error: the entry of its cause, else the C
// library's words (strerror) as MSG_SYSTEM_REASON.
Reason errno_reason(int error);
