// What makes two opens one file on the POSIX hosts: the device and inode
// numbers, which the drive policy compares to know a target from the set's
// own files and to see an image file replaced under a run.
#pragma once

#include "platform/common/drive_host.h"

// The identity of the file open on fd; false (errno set) when fstat fails.
bool file_identity_of(int fd, DriveIdentity* id);

// The identity of the file at path, following links; false (errno set) when
// stat fails.
bool file_identity_at(const char* path, DriveIdentity* id);
