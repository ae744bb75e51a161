// The write lock on an image file, for the POSIX hosts: the drive of an
// image-file target holds it for the whole run, and host_lock_file takes it
// for a tool about to replace such a file.  One rule, so that the two agree.
#pragma once

// Takes an exclusive open-file-description lock (F_OFD_SETLK, or flock where
// the system lacks it) on the whole of the file open on fd, without waiting.
// Such a lock belongs to the open file, not to the process: a second open of
// the same file in this process is refused too, and closing fd releases it.
// 0 when taken (or already held through fd); 1 when another open file holds
// it; kNoFileLocks when the file system keeps no such locks (ENOLCK,
// EOPNOTSUPP, EINVAL: some network and user-space file systems), where the
// file can only be used unlocked; -1 with errno set when the lock cannot be
// had for another reason.
constexpr int kNoFileLocks = 2;
int lock_for_writing(int fd);

