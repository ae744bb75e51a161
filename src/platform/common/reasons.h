// The reasons that every host gives, in the same words, for the causes
// that their systems share: each host maps its own error codes (errno
// values, Windows error codes) to these causes and gives the cause's text,
// so that a closed pipe reads "Broken pipe" on Linux and on Windows alike.
// The words are those of the POSIX C library for the errno value of the
// cause (glibc's), the ones a Linux user already meets; a file in use is
// the words of the program's own write lock.  Every other reason is the
// host's own.
#pragma once

enum class SharedCause {
    kNone,          // none of these: the host's own words
    kBrokenPipe,    // a pipe whose reader has gone
    kNoSpace,       // the device or disk is full
    kInUse,         // another process holds the file or device
    kNotFound,      // no such file, or no folder on its way
    kAccessDenied,  // the file or folder may not be opened so
};

// The text of cause, e.g. "Broken pipe"; "" for kNone.
const char* shared_reason(SharedCause cause);

// The cause of the C library's errno value error (both hosts' C libraries
// number these alike): EPIPE, ENOSPC, ENOENT, EACCES; kNone for others.
SharedCause cause_of_errno(int error);

// The reason for errno value error: the shared text of its cause, else the
// C library's (strerror).
const char* errno_reason(int error);
