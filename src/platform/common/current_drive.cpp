// The drive the program was started from; see current_drive.h.
#include "platform/common/current_drive.h"

#include "platform/platform.h"

int current_drive() {
    const char* v = host_getenv("DISKREGEN_SOURCE_DRIVE");
    if (v == nullptr || v[0] == '\0') return 2;
    char c = v[0];
    if (c >= 'a' && c <= 'z') return c - 'a';
    if (c >= 'A' && c <= 'Z') return c - 'A';
    return 2;
}
