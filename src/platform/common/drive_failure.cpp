// The texts of the drives' failures, alike on every host.
#include "platform/common/drive_failure.h"

#include <cstdio>

#include "platform/platform.h"

namespace {

char g_text[kPathMax + 320];
char g_notice[kPathMax + 320];
bool g_notice_pending = false;

char letter(uint8_t drive) { return drive == 0 ? 'A' : 'B'; }

const char* setting(uint8_t drive) { return drive == 0 ? "DISKREGEN_DRIVE_A" : "DISKREGEN_DRIVE_B"; }

}  // namespace

const char* drive_failure_text() { return g_text; }

uint16_t drive_failed(uint8_t drive, const char* path, const char* what, const char* reason, uint16_t status) {
    if (reason != nullptr)
        snprintf(g_text, sizeof g_text, "drive %c: (%s): %s: %s", letter(drive), path, what, reason);
    else
        snprintf(g_text, sizeof g_text, "drive %c: (%s): %s", letter(drive), path, what);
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
    snprintf(g_text, sizeof g_text,
             "drive %c: (%s): transfer of %llu bytes at offset %llu is beyond the end of the medium (%llu bytes)",
             letter(drive), path, static_cast<unsigned long long>(length), static_cast<unsigned long long>(offset),
             static_cast<unsigned long long>(size));
    return status;
}

void drive_notice(uint8_t drive, const char* path, const char* what) {
    snprintf(g_notice, sizeof g_notice, "drive %c: (%s): %s", letter(drive), path, what);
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
    snprintf(out, cap, "drive %c: (%s): %s; set %s to the diskette image file or %s to use", letter(drive), path, what,
             setting(drive), kind);
}

const char* drive_named_path(uint8_t drive) {
    const char* value = host_getenv(setting(drive));
    return value != nullptr && value[0] != '\0' ? value : nullptr;
}
