// The floppy driver's geometry: its format table, and FDGETPRM/FDSETPRM.
#include "platform/linux/floppy.h"

#include <linux/fd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/common/reasons.h"

namespace {

// The driver's own table (floppy_type[] in drivers/block/floppy.c), less its
// empty first entry.  The values beyond the geometry are the controller's
// timing for each layout; the driver uses them as given, so they must be
// the driver's, not ours.
constexpr FloppyFormat kFormats[] = {
    {720, 9, 2, 40, 0, 0x2A, 0x02, 0xDF, 0x50, "d360"},
    {2400, 15, 2, 80, 0, 0x1B, 0x00, 0xDF, 0x54, "h1200"},
    {720, 9, 1, 80, 0, 0x2A, 0x02, 0xDF, 0x50, "D360"},
    {1440, 9, 2, 80, 0, 0x2A, 0x02, 0xDF, 0x50, "D720"},
    {720, 9, 2, 40, 1, 0x23, 0x01, 0xDF, 0x50, "h360"},
    {1440, 9, 2, 80, 0, 0x23, 0x01, 0xDF, 0x50, "h720"},
    {2880, 18, 2, 80, 0, 0x1B, 0x00, 0xCF, 0x6C, "H1440"},
    {5760, 36, 2, 80, 0, 0x1B, 0x43, 0xAF, 0x54, "E2880"},
    {6240, 39, 2, 80, 0, 0x1B, 0x43, 0xAF, 0x28, "E3120"},
    {2880, 18, 2, 80, 0, 0x25, 0x00, 0xDF, 0x02, "h1440"},
    {3360, 21, 2, 80, 0, 0x1C, 0x00, 0xCF, 0x0C, "H1680"},
    {820, 10, 2, 41, 1, 0x25, 0x01, 0xDF, 0x2E, "h410"},
    {1640, 10, 2, 82, 0, 0x25, 0x02, 0xDF, 0x2E, "H820"},
    {2952, 18, 2, 82, 0, 0x25, 0x00, 0xDF, 0x02, "h1476"},
    {3444, 21, 2, 82, 0, 0x25, 0x00, 0xDF, 0x0C, "H1722"},
    {840, 10, 2, 42, 1, 0x25, 0x01, 0xDF, 0x2E, "h420"},
    {1660, 10, 2, 83, 0, 0x25, 0x02, 0xDF, 0x2E, "H830"},
    {2988, 18, 2, 83, 0, 0x25, 0x00, 0xDF, 0x02, "h1494"},
    {3486, 21, 2, 83, 0, 0x25, 0x00, 0xDF, 0x0C, "H1743"},
    {1760, 11, 2, 80, 0, 0x1C, 0x09, 0xCF, 0x00, "h880"},
    {2080, 13, 2, 80, 0, 0x1C, 0x01, 0xCF, 0x00, "D1040"},
    {2240, 14, 2, 80, 0, 0x1C, 0x19, 0xCF, 0x00, "D1120"},
    {3200, 20, 2, 80, 0, 0x1C, 0x20, 0xCF, 0x2C, "h1600"},
    {3520, 22, 2, 80, 0, 0x1C, 0x08, 0xCF, 0x2E, "H1760"},
    {3840, 24, 2, 80, 0, 0x1C, 0x20, 0xCF, 0x00, "H1920"},
    {6400, 40, 2, 80, 0, 0x25, 0x5B, 0xCF, 0x00, "E3200"},
    {7040, 44, 2, 80, 0, 0x25, 0x5B, 0xCF, 0x00, "E3520"},
    {7680, 48, 2, 80, 0, 0x25, 0x63, 0xCF, 0x00, "E3840"},
    {3680, 23, 2, 80, 0, 0x1C, 0x10, 0xCF, 0x00, "H1840"},
    {1600, 10, 2, 80, 0, 0x25, 0x02, 0xDF, 0x2E, "D800"},
    {3200, 20, 2, 80, 0, 0x1C, 0x00, 0xCF, 0x2C, "H1600"},
};

// The kinds of format a drive of the given kind takes, its own first.
const char* kinds_taken(char drive_kind) {
    switch (drive_kind) {
        case 'd': return "d";
        case 'h': return "h";
        case 'D': return "D";
        case 'H': return "HD";
        case 'E': return "EHD";
        default: return "";
    }
}

// Reads the boot sector through the O_DIRECT descriptor, so that the read
// reaches the driver (which then probes) rather than the page cache.
int probe_read(int direct_fd) {
    void* buffer = nullptr;
    if (posix_memalign(&buffer, 4096, 4096) != 0) return ENOMEM;
    ssize_t got = pread(direct_fd, buffer, 512, 0);
    int error = got == 512 ? 0 : (got < 0 ? errno : EIO);
    free(buffer);
    return error;
}

// The driver's geometry g is the layout wanted when it has the same
// numbers and steps the head as format says (double-stepping, for a
// 40-track diskette in an 80-track drive); without a format of the table,
// as the driver itself decided.
bool same_geometry(const floppy_struct& g, unsigned sectors, unsigned heads, unsigned cylinders,
                   const FloppyFormat* format) {
    bool stretch_right = format == nullptr || (g.stretch & 1) == (format->stretch & 1);
    return g.sect == sectors && g.head == heads && g.track == cylinders && stretch_right;
}

}  // namespace

const FloppyFormat* floppy_format_for(const char* drive_type, unsigned sectors, unsigned heads,
                                      unsigned cylinders) {
    if (drive_type == nullptr) return nullptr;
    for (const char* kind = kinds_taken(drive_type[0]); *kind != '\0'; ++kind) {
        for (const FloppyFormat& f : kFormats) {
            if (f.name[0] == *kind && f.sectors == sectors && f.heads == heads &&
                f.cylinders == cylinders) {
                return &f;
            }
        }
    }
    return nullptr;
}

bool floppy_driver_device(int fd) {
    char name[16];
    return ioctl(fd, FDGETDRVTYP, name) == 0;
}

int floppy_set_geometry(int fd, int direct_fd, unsigned sectors, unsigned heads, unsigned cylinders, Reason* why) {
    reason_clear(why);
    char type[16] = {};
    if (ioctl(fd, FDGETDRVTYP, type) != 0) type[0] = '\0';
    type[sizeof type - 1] = '\0';
    const Reason type_name = type[0] != '\0' ? reason_of(MSG_SYSTEM_REASON, {type}) : reason_of(MSG_DRIVE_TYPE_UNKNOWN);
    char boot_layout[48];
    snprintf(boot_layout, sizeof boot_layout, "%u x %u x %u", sectors, heads, cylinders);

    // Before its first read after a diskette change the driver has no
    // geometry (ENODEV) and reports a medium of 4,096 bytes.
    floppy_struct now{};
    if (ioctl(fd, FDGETPRM, &now) != 0) {
        int error = errno;
        if (error == ENODEV) error = probe_read(direct_fd >= 0 ? direct_fd : fd);
        if (error == 0 && ioctl(fd, FDGETPRM, &now) != 0) error = errno;
        if (error != 0) {
            reason_make(why, MSG_DRIVE_FLOPPY_NO_GEOMETRY, {type_name, boot_layout, errno_reason(error)});
            return error;
        }
    }
    const floppy_struct before = now;
    const FloppyFormat* format = floppy_format_for(type, sectors, heads, cylinders);
    if (same_geometry(now, sectors, heads, cylinders, format)) return 0;

    int error = 0;
    if (format == nullptr) {
        error = EINVAL;
    } else {
        floppy_struct wanted{};
        wanted.size = format->size;
        wanted.sect = format->sectors;
        wanted.head = format->heads;
        wanted.track = format->cylinders;
        wanted.stretch = format->stretch;
        wanted.gap = format->gap;
        wanted.rate = format->rate;
        wanted.spec1 = format->spec1;
        wanted.fmt_gap = format->fmt_gap;
        wanted.name = nullptr;
        if (ioctl(fd, FDSETPRM, &wanted) != 0 || ioctl(fd, FDFLUSH) != 0) {
            error = errno;
        } else if (ioctl(fd, FDGETPRM, &now) != 0) {
            error = errno;
        } else if (!same_geometry(now, sectors, heads, cylinders, format)) {
            error = EIO;
        }
    }
    if (error != 0) {
        char drive_layout[48];
        snprintf(drive_layout, sizeof drive_layout, "%u x %u x %u", static_cast<unsigned>(before.sect),
                 static_cast<unsigned>(before.head), static_cast<unsigned>(before.track));
        reason_make(why, MSG_DRIVE_FLOPPY_LAYOUT,
                    {type_name, drive_layout, boot_layout,
                     error == EINVAL ? reason_of(MSG_DRIVE_NO_SUCH_LAYOUT) : errno_reason(error)});
    }
    return error;
}
