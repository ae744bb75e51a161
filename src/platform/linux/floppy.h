// The Linux floppy driver's idea of the diskette's layout.
//
// The driver maps a sector number to (cylinder, head, sector) through a
// geometry of its own.  It learns that geometry by probing on the first read
// after a diskette change, and its probe list for a 3.5" HD drive tries
// 18 sectors a track before 21: a 1.68 MB distribution diskette reads as a
// 1.44 MB one.  Writing through that guess puts every track after the first
// on the wrong sectors (and the read-back agrees, through the same wrong
// mapping), so a drive of this driver must be told the diskette's layout
// before anything is written, and told again after every diskette change.
#pragma once

#include <cstddef>
#include <cstdint>

#include "diskregen/reason.h"

// One entry of the driver's format table (drivers/block/floppy.c): what
// FDSETPRM needs beyond the geometry itself, for the layouts that drives of
// each kind can take.
struct FloppyFormat {
    uint32_t size;      // 512-byte sectors in all
    uint8_t sectors;    // per track
    uint8_t heads;
    uint8_t cylinders;
    uint8_t stretch;    // bit 0: double-step (a 40-track diskette in an 80-track drive)
    uint8_t gap;        // gap 1 for reads and writes
    uint8_t rate;       // data rate code
    uint8_t spec1;      // step rate and head unload time
    uint8_t fmt_gap;    // gap 2 for formatting
    const char* name;   // the driver's name for the format, e.g. "H1680"
};

// The driver's format for a diskette of sectors x heads x cylinders in a
// drive whose type FDGETDRVTYP names drive_type ("H1440", "h1200", ...).
// The first letter of a name is the drive's kind: d (5.25" DD), h (5.25"
// HD), D (3.5" DD), H (3.5" HD), E (3.5" ED); a drive takes its own kind's
// formats and, for the 3.5" kinds, those of the lower densities.  Returns
// null when the drive takes no such layout (or the kind is unknown).
const FloppyFormat* floppy_format_for(const char* drive_type, unsigned sectors, unsigned heads,
                                      unsigned cylinders);

// Makes the floppy driver behind fd (open on /dev/fdN) use the layout
// sectors x heads x cylinders.  When the driver knows no geometry yet (none
// since the last diskette change), the boot sector is read through
// direct_fd (O_DIRECT, so that the page cache cannot answer in the driver's
// place) to make it probe.  The driver's geometry is then read (FDGETPRM)
// and, when it differs, set (FDSETPRM with the values of floppy_format_for),
// the driver's buffers dropped (FDFLUSH, which also makes the block device
// take the new size) and the geometry read again.  Returns 0, or an errno
// value: EINVAL when the drive takes no such layout, EIO when the driver
// does not keep the layout it was given, else that of the failed call.
// On a failure *why names the drive's type, both geometries and the
// reason (MSG_DRIVE_FLOPPY_LAYOUT, MSG_DRIVE_FLOPPY_NO_GEOMETRY); it holds
// no reason on success.
int floppy_set_geometry(int fd, int direct_fd, unsigned sectors, unsigned heads, unsigned cylinders, Reason* why);

// True when fd is open on a device of the floppy driver: it answers
// FDGETDRVTYP.
bool floppy_driver_device(int fd);
