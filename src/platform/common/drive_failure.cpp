// The reasons of the drives' failures, alike on every host.
#include "platform/common/drive_failure.h"

#include <cstdio>

#include "platform/platform.h"

namespace {

// Both drives share this one text, and each new failure overwrites it. drive_failure returns a
// reference to it, so the text must be used before the next failure.
Reason g_failure;  // zero-filled: none yet
Reason g_notice;
bool g_notice_pending = false;

// Every number but 0 gives B, so a drive above 1 has to be turned away before its letter is asked
// for.
const char* letter(uint8_t drive) { return drive == 0 ? "A" : "B"; }

const char* setting(uint8_t drive) { return drive == 0 ? "DISKREGEN_DRIVE_A" : "DISKREGEN_DRIVE_B"; }

// The paths a tool gave the drives (drive_give_path), "" for none.
char g_given[2][kPathMax];
bool g_given_read_only[2];

// "drive A: (PATH): what", or "PATH: what" for a path a tool gave.
void name_it(Reason* out, uint8_t drive, const char* path, const Reason& what) {
    if (drive_path_given(drive))
        reason_make(out, MSG_PATH_FAILED, {path, what});
    else
        reason_make(out, MSG_DRIVE_FAILED, {letter(drive), path, what});
}

}  // namespace

void drive_give_path(uint8_t drive, const char* path, bool read_only) {
    if (drive > 1) return;
    snprintf(g_given[drive], sizeof g_given[drive], "%s", path != nullptr ? path : "");
    // A null path clears the name and the read-only mark together, so the drive goes back to its
    // environment setting and can be opened for writing again.
    g_given_read_only[drive] = path != nullptr && read_only;
}

bool drive_path_given(uint8_t drive) { return drive <= 1 && g_given[drive][0] != '\0'; }

bool drive_read_only(uint8_t drive) { return drive_path_given(drive) && g_given_read_only[drive]; }

const Reason& drive_failure() { return g_failure; }

uint16_t drive_failed(uint8_t drive, const char* path, const Reason& what, const Reason& why, uint16_t status) {
    // With no reason to add, the shorter message form is used, which ends after what failed.
    if (!reason_given(why)) {
        name_it(&g_failure, drive, path, what);
    } else if (drive_path_given(drive)) {
        reason_make(&g_failure, MSG_PATH_FAILED_BECAUSE, {path, what, why});
    } else {
        reason_make(&g_failure, MSG_DRIVE_FAILED_BECAUSE, {letter(drive), path, what, why});
    }
    // The status passes through unchanged, so a caller can set the text and return in one
    // statement.
    return status;
}

uint16_t drive_failed(uint8_t drive, const char* path, MessageId what, uint16_t status) {
    return drive_failed(drive, path, reason_of(what), kNoReason, status);
}

uint16_t drive_failed_no_diskette(uint8_t drive, const char* path, uint16_t status) {
    return drive_failed(drive, path, MSG_DRIVE_NO_DISKETTE, status);
}

uint16_t drive_failed_removed(uint8_t drive, const char* path, uint16_t status) {
    return drive_failed(drive, path, MSG_DRIVE_REMOVED, status);
}

uint16_t drive_failed_beyond_end(uint8_t drive, const char* path, uint64_t length, uint64_t offset, uint64_t size,
                                 uint16_t status) {
    Reason what;
    reason_make(&what, MSG_DRIVE_TRANSFER_BEYOND_END, {length, offset, size});
    name_it(&g_failure, drive, path, what);
    return status;
}

void drive_notice(uint8_t drive, const char* path, const Reason& what) {
    name_it(&g_notice, drive, path, what);
    // A notice not yet taken is replaced by a newer one; there is no queue.
    g_notice_pending = true;
}

const Reason* drive_take_notice() {
    if (!g_notice_pending) return nullptr;
    // Clearing the mark hands each notice out once. The text itself stays in g_notice until the
    // next drive_notice.
    g_notice_pending = false;
    return &g_notice;
}

void drive_no_such(Reason* out, uint8_t drive) { reason_make(out, MSG_DRIVE_NO_SUCH, {static_cast<unsigned>(drive)}); }

uint16_t drive_failed_no_such(uint8_t drive, uint16_t status) {
    // The number itself is reported, since letter would call drive 2 "B".
    drive_no_such(&g_failure, drive);
    return status;
}

void drive_unusable(Reason* out, uint8_t drive, const char* path, const Reason& what, MessageId kind) {
    // A path given by a tool did not come from the environment, so only the other form names the
    // variable.
    if (drive_path_given(drive))
        reason_make(out, MSG_PATH_FAILED, {path, what});
    else
        reason_make(out, MSG_DRIVE_UNUSABLE, {letter(drive), path, what, setting(drive), kind});
}

const char* drive_named_path(uint8_t drive) {
    // A given path wins over the environment variable. An unset or empty variable gives null, on
    // which drive_present asks the host for a default drive.
    if (drive_path_given(drive)) return g_given[drive];
    const char* value = host_getenv(setting(drive));
    return value != nullptr && value[0] != '\0' ? value : nullptr;
}
