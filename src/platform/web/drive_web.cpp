// The browser's diskette drives.  A page cannot reach a floppy drive: the
// machine has no drive of its own, and what a drive's path can name is an
// image file the user chose, in the page's own file system, which is only
// ever read (the page writes no diskette).  So diskpack verify checks an
// image in the page through the same drive policy as on the command line.
// A transfer never waits, so nothing watches one.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/common/drive_host.h"
#include "platform/common/reasons.h"
#include "platform/files/file_identity.h"
#include "platform/common/transfer_watch.h"
#include "platform/platform.h"

namespace {

int g_fd[2] = {-1, -1};

bool failed(int error, DriveError* e) {
    const DriveCause cause = error == ENOENT ? DriveCause::kMissing : DriveCause::kOther;
    return drive_error(e, cause, kNoReason, errno_reason(error));
}

// What path is, when it is no image file a drive can read: MSG_COUNT for
// one, or with *error the system's reason why it cannot be told.
MessageId not_an_image(const char* path, int* error) {
    struct stat st{};
    *error = 0;
    if (stat(path, &st) != 0) {
        *error = errno;
        return MSG_COUNT;
    }
    if (S_ISDIR(st.st_mode)) return MSG_REASON_IS_DIRECTORY;
    if (!S_ISREG(st.st_mode)) return MSG_DRIVE_NONE_ON_A_PAGE;
    return MSG_COUNT;
}

// Why a write is refused: the page writes no diskette.
bool read_only(DriveError* e) {
    return drive_error(e, DriveCause::kWriteProtected, kNoReason, reason_of(MSG_DRIVE_PAGE_READ_ONLY));
}

}  // namespace

// Never shown: the page runs no diskregen of its own.
const HostConventions& host_conventions() {
    static const HostConventions none{{"(none)", "(none)"}, false, false};
    return none;
}

const char* drive_host_path(uint8_t drive, const char* named) {
    return named != nullptr ? named : host_conventions().drive_paths[drive];
}

bool drive_host_default_present(uint8_t) { return false; }

MessageId drive_host_device_word() { return MSG_WORD_DEVICE; }

bool drive_host_path_usable(const char* path, Reason* what) {
    int error = 0;
    const MessageId wrong = not_an_image(path, &error);
    if (wrong == MSG_COUNT && error == 0) return true;
    *what = wrong != MSG_COUNT ? reason_of(wrong) : errno_reason(error);
    return false;
}

bool drive_host_open(uint8_t drive, const char* path, bool writable, DriveFacts* facts, DriveError* error) {
    int why = 0;
    const MessageId wrong = not_an_image(path, &why);
    if (wrong != MSG_COUNT) return drive_error(error, DriveCause::kMissing, reason_of(wrong), kNoReason);
    if (why != 0) return failed(why, error);
    // Opened for reading alone, as a write-protected diskette is.
    if (writable) return read_only(error);
    g_fd[drive] = open(path, O_RDONLY);
    if (g_fd[drive] < 0) return failed(errno, error);
    *facts = DriveFacts{};
    facts->read_only = true;
    facts->direct_block = 1;
    return true;
}

void drive_host_close(uint8_t drive, bool) {
    if (g_fd[drive] >= 0) close(g_fd[drive]);
    g_fd[drive] = -1;
}

// Files opened for reading only are never locked.
int drive_host_lock(uint8_t, DriveError* error) {
    drive_error(error, DriveCause::kOther, kNoReason, reason_of(MSG_DRIVE_PAGE_READ_ONLY));
    return -1;
}
void drive_host_resume_lock(uint8_t) {}
void drive_host_drop_lock(uint8_t) {}

bool drive_host_identity(uint8_t drive, DriveIdentity* id) { return file_identity_of(g_fd[drive], id); }

bool drive_host_path_identity(const char* path, DriveIdentity* id) { return file_identity_at(path, id); }

bool drive_host_size(uint8_t drive, uint64_t, uint64_t* size, DriveError* error) {
    struct stat st{};
    if (fstat(g_fd[drive], &st) != 0) return failed(errno, error);
    *size = static_cast<uint64_t>(st.st_size);
    return true;
}

bool drive_host_read(uint8_t drive, uint8_t* buffer, uint64_t offset, uint64_t length, uint64_t* moved,
                     DriveError* error) {
    *moved = 0;
    while (*moved < length) {
        const ssize_t got = pread(g_fd[drive], buffer + *moved, static_cast<size_t>(length - *moved),
                                  static_cast<off_t>(offset + *moved));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return failed(errno, error);
        if (got == 0) break;
        *moved += static_cast<uint64_t>(got);
    }
    return true;
}

bool drive_host_write(uint8_t, const uint8_t*, uint64_t, uint64_t, uint64_t* moved, DriveError* error) {
    *moved = 0;
    return read_only(error);
}

bool drive_host_sync(uint8_t, DriveError*) { return true; }
void drive_host_settle(uint8_t) {}
int drive_host_keep_layout(uint8_t, uint16_t, uint16_t, uint16_t, DriveError*) { return 0; }
bool drive_host_gone(uint8_t) { return false; }

void transfer_watch_begin(uint8_t, const char*, bool) {}
void transfer_watch_end() {}
void transfer_watch_set_line(const char*, const char*, const char*) {}
void transfer_watch_set_limit(double) {}
