// The identity of a file on the POSIX hosts; see file_identity.h.
#include "platform/files/file_identity.h"

#include <sys/stat.h>

namespace {

DriveIdentity identity(const struct stat& st) {
    return DriveIdentity{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

}  // namespace

bool file_identity_of(int fd, DriveIdentity* id) {
    struct stat st{};
    if (fstat(fd, &st) != 0) return false;
    *id = identity(st);
    return true;
}

bool file_identity_at(const char* path, DriveIdentity* id) {
    struct stat st{};
    if (stat(path, &st) != 0) return false;
    *id = identity(st);
    return true;
}
