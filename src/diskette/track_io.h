// Whole-track transfers between memory and a diskette.  A failed transfer
// says why on standard error (the drive's text, host_disk_last_error) and
// in the trace log; with rs.console_silent (a tool calling these as a
// library, which reports it itself) only in the trace log.
#pragma once

#include <cstddef>
#include <cstdint>

#include "diskregen/run_state.h"

// Reads count sectors from the start of track (cylinder, head) of drive
// (0 = A:) into buffer.  The first call of a run also loads
// rs.geometry_sector, whose sectors per track and heads number every later
// transfer.  Returns the status byte: 0 on success.
uint8_t read_track(RunState& rs, uint8_t drive, uint8_t cylinder, uint8_t head,
                   uint16_t count, uint8_t* buffer);

// Reads count sectors of track (cylinder, head) from its sector first (1 =
// its first sector, as read_track reads) into buffer, numbered as
// read_track numbers them: for a reader that must get past a sector that
// cannot be read (diskpack verify reads a track that failed whole sector
// by sector).  Returns the status byte: 0 on success.
uint8_t read_sectors(RunState& rs, uint8_t drive, uint8_t cylinder, uint8_t head, uint8_t first, uint16_t count,
                     uint8_t* buffer);

// Writes count sectors from buffer to the start of track (cylinder, head).
// Returns the status byte: 0 on success.
uint8_t write_track(RunState& rs, uint8_t drive, uint8_t cylinder, uint8_t head,
                    uint16_t count, uint8_t* buffer);

// What medium_capacity learned of the medium's size.
enum class MediumCapacity : uint8_t {
    kKnown,        // *bytes holds it
    kNotKnownYet,  // a floppy-driver drive before set_track_layout gave it the layout
    kCannotLearn,  // the drive cannot be opened or its size learned; the reason is on
                   // standard error and in the trace log
};

// The capacity of the medium in drive, in bytes, into *bytes.
MediumCapacity medium_capacity(RunState& rs, uint8_t drive, uint64_t* bytes);

// Makes everything written to drive reach the medium, so that the diskette
// may be taken out at once, and, for an image file, makes sure that its path
// still names the file written (see host_disk_flush; when it does not,
// rs.diskette_replaced is set).  Returns the status byte: 0 on success.
uint8_t flush_drive(RunState& rs, uint8_t drive);

// The host's reason of a failure (host_disk_last_error, host_drive_usable)
// of the drive that letter (0 = A:, 1 = B:) reaches, into *out: as it
// stands, or, where letter reaches another drive (B: on a host with fewer
// than two), behind "drive B: is drive A: here, there being no drive B:
// (set DISKREGEN_DRIVE_B to give it one): " (MSG_DRIVE_B_IS_A), so that a
// stop names the drive the run was given.  out may be host_reason.
void letter_failure(uint8_t letter, const Reason& host_reason, Reason* out);

// Makes drive number sectors by the layout of format (its sectors per
// track, heads and cylinders) for the rest of the run; see
// host_disk_set_geometry.  Returns the status byte: 0 on success,
// kDriveLayoutRefused when the drive cannot take the layout, another
// status when the drive failed.  A failure leaves one line on standard
// error naming the drive and the reason, and one in the trace log.
uint8_t set_track_layout(RunState& rs, uint8_t drive, const Bpb& format);
