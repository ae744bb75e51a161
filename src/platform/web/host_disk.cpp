// The browser's diskette drives: there are none.  A page cannot reach a
// floppy drive, so the read side of diskpack, which needs none, is all that
// runs here; every transfer fails as on a drive with no medium.
#include <cstdio>

#include "platform/platform.h"

namespace {

const char kNoDrive[] = "a web page cannot reach a diskette drive";
const char* g_last_error = "";

uint16_t no_drive() {
    g_last_error = kNoDrive;
    return 0x8000;
}

}  // namespace

int host_drive_count() { return 0; }

uint16_t host_absolute_read(uint8_t, const TransferPacket*) { return no_drive(); }

uint16_t host_absolute_write(uint8_t, const TransferPacket*) { return no_drive(); }

uint16_t host_disk_flush(uint8_t) { return no_drive(); }

uint16_t host_disk_set_geometry(uint8_t, uint16_t, uint16_t, uint16_t) { return no_drive(); }

const char* host_disk_last_error() { return g_last_error; }

const char* host_disk_notice() { return nullptr; }

void host_disk_changed(uint8_t) {}

bool host_drive_usable(uint8_t drive, char* reason, size_t cap) {
    if (cap > 0) snprintf(reason, cap, "drive %c: %s", drive == 0 ? 'A' : 'B', kNoDrive);
    return false;
}

int host_disk_capacity(uint8_t, uint64_t*) {
    no_drive();
    return -1;
}
