// The browser's diskette drives: there are none.  A page cannot reach a
// floppy drive, so the read side of diskpack, which needs none, is all that
// runs here: the machine has no drive, and every open fails as on a drive
// with no medium.  A transfer never waits, so nothing watches one.
#include "platform/common/drive_host.h"
#include "platform/common/transfer_watch.h"
#include "platform/platform.h"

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

bool drive_host_path_usable(const char*, Reason* what) {
    reason_make(what, MSG_DRIVE_NONE_ON_A_PAGE);
    return false;
}

bool drive_host_open(uint8_t, const char*, bool, DriveFacts*, DriveError* error) {
    return drive_error(error, DriveCause::kMissing, reason_of(MSG_DRIVE_NONE_ON_A_PAGE), kNoReason);
}

// Nothing is ever open: the calls on an open drive are never made.
void drive_host_close(uint8_t, bool) {}
int drive_host_lock(uint8_t, DriveError*) { return -1; }
void drive_host_resume_lock(uint8_t) {}
void drive_host_drop_lock(uint8_t) {}
bool drive_host_identity(uint8_t, DriveIdentity*) { return false; }
bool drive_host_path_identity(const char*, DriveIdentity*) { return false; }
bool drive_host_size(uint8_t, uint64_t, uint64_t*, DriveError*) { return false; }
bool drive_host_read(uint8_t, uint8_t*, uint64_t, uint64_t, uint64_t*, DriveError*) { return false; }
bool drive_host_write(uint8_t, const uint8_t*, uint64_t, uint64_t, uint64_t*, DriveError*) { return false; }
bool drive_host_sync(uint8_t, DriveError*) { return true; }
void drive_host_settle(uint8_t) {}
int drive_host_keep_layout(uint8_t, uint16_t, uint16_t, uint16_t, DriveError*) { return 0; }
bool drive_host_gone(uint8_t) { return false; }

void transfer_watch_begin(uint8_t, const char*) {}
void transfer_watch_end() {}
void transfer_watch_set_line(const char*, const char*) {}
void transfer_watch_set_limit(double) {}
