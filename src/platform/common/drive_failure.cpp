// The texts of the drives' failures, alike on every host.
#include "platform/common/drive_failure.h"

#include <cstdio>

#include "platform/platform.h"

namespace {

char g_text[kPathMax + 320];
char g_notice[kPathMax + 320];
bool g_notice_pending = false;

// The paths a tool gave the drives (drive_give_path), "" for none.
char g_given[2][kPathMax];
bool g_given_read_only[2];

char letter(uint8_t drive) { return drive == 0 ? 'A' : 'B'; }

const char* setting(uint8_t drive) { return drive == 0 ? "DISKREGEN_DRIVE_A" : "DISKREGEN_DRIVE_B"; }

bool given(uint8_t drive) { return drive <= 1 && g_given[drive][0] != '\0'; }

}  // namespace

void drive_give_path(uint8_t drive, const char* path, bool read_only) {
    if (drive > 1) return;
    snprintf(g_given[drive], sizeof g_given[drive], "%s", path != nullptr ? path : "");
    g_given_read_only[drive] = path != nullptr && read_only;
}

bool drive_read_only(uint8_t drive) { return given(drive) && g_given_read_only[drive]; }

void drive_name(char* out, size_t cap, uint8_t drive, const char* path) {
    if (given(drive))
        snprintf(out, cap, "%s", path);
    else
        snprintf(out, cap, "drive %c: (%s)", letter(drive), path);
}

const char* drive_failure_text() { return g_text; }

uint16_t drive_failed(uint8_t drive, const char* path, const char* what, const char* reason, uint16_t status) {
    char name[kPathMax + 16];
    drive_name(name, sizeof name, drive, path);
    if (reason != nullptr)
        snprintf(g_text, sizeof g_text, "%s: %s: %s", name, what, reason);
    else
        snprintf(g_text, sizeof g_text, "%s: %s", name, what);
    return status;
}

uint16_t drive_failed_no_diskette(uint8_t drive, const char* path, uint16_t status) {
    return drive_failed(drive, path, "no diskette in the drive", nullptr, status);
}

uint16_t drive_failed_removed(uint8_t drive, const char* path, uint16_t status) {
    return drive_failed(drive, path, "the drive was removed", nullptr, status);
}

uint16_t drive_failed_beyond_end(uint8_t drive, const char* path, uint64_t length, uint64_t offset, uint64_t size,
                                 uint16_t status) {
    char what[160];
    snprintf(what, sizeof what, "transfer of %llu bytes at offset %llu is beyond the end of the medium (%llu bytes)",
             static_cast<unsigned long long>(length), static_cast<unsigned long long>(offset),
             static_cast<unsigned long long>(size));
    return drive_failed(drive, path, what, nullptr, status);
}

void drive_notice(uint8_t drive, const char* path, const char* what) {
    char name[kPathMax + 16];
    drive_name(name, sizeof name, drive, path);
    snprintf(g_notice, sizeof g_notice, "%s: %s", name, what);
    g_notice_pending = true;
}

const char* drive_take_notice() {
    if (!g_notice_pending) return nullptr;
    g_notice_pending = false;
    return g_notice;
}

void drive_no_such_text(char* out, size_t cap, uint8_t drive) {
    snprintf(out, cap, "drive %u: no such drive", static_cast<unsigned>(drive));
}

uint16_t drive_failed_no_such(uint8_t drive, uint16_t status) {
    drive_no_such_text(g_text, sizeof g_text, drive);
    return status;
}

void drive_unusable_text(char* out, size_t cap, uint8_t drive, const char* path, const char* what, const char* kind) {
    // A path the tool was given is the user's to correct, not a variable.
    if (given(drive)) {
        snprintf(out, cap, "%s: %s", path, what);
        return;
    }
    snprintf(out, cap, "drive %c: (%s): %s; set %s to the diskette image file or %s to use", letter(drive), path, what,
             setting(drive), kind);
}

const char* drive_named_path(uint8_t drive) {
    if (given(drive)) return g_given[drive];
    const char* value = host_getenv(setting(drive));
    return value != nullptr && value[0] != '\0' ? value : nullptr;
}
