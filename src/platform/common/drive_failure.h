// The reasons of the drives' failures, alike on every host: "drive A:
// (PATH): what" and "drive A: (PATH): what: why", the entries of the
// catalogue with the drive's letter and path their first values; for a
// path that a tool gave the drive, "PATH: what" (the user named no
// letter).  Each host tells the system's errors as causes (DriveCause,
// drive_host.h), which the drive policy makes statuses (drive.cpp), and
// keeps its own reasons; drive is 0 for A: and 1 for B:.
#pragma once

#include <cstddef>
#include <cstdint>

#include "diskregen/reason.h"

// A path given to drive by a tool for the rest of the process
// (host_disk_use_path), in place of the one its variable names; null or ""
// takes it back.  With read_only the drive is opened for reading only.
void drive_give_path(uint8_t drive, const char* path, bool read_only);

// Whether drive was given a path by a tool, and whether to read only.
bool drive_path_given(uint8_t drive);
bool drive_read_only(uint8_t drive);

// The reason of the last failure set here (host_disk_last_error), none
// until one came.
const Reason& drive_failure();

// Sets the failure "drive A: (PATH): what" (MSG_DRIVE_FAILED), or with a
// reason "drive A: (PATH): what: why" (MSG_DRIVE_FAILED_BECAUSE).  Returns
// status.
uint16_t drive_failed(uint8_t drive, const char* path, const Reason& what, const Reason& why, uint16_t status);
uint16_t drive_failed(uint8_t drive, const char* path, MessageId what, uint16_t status);

// The causes every host names alike, whatever its system calls them:
// "drive A: (PATH): no diskette in the drive" (a drive with no medium: the
// floppy driver's ENXIO at open, a USB drive's ENOMEDIUM, Windows' not
// ready), and "drive A: (PATH): the drive was removed" (a device that went
// away during the run).  Return status.
uint16_t drive_failed_no_diskette(uint8_t drive, const char* path, uint16_t status);
uint16_t drive_failed_removed(uint8_t drive, const char* path, uint16_t status);

// Sets "drive A: (PATH): transfer of LENGTH bytes at offset OFFSET is
// beyond the end of the medium (SIZE bytes)".  Returns status.
uint16_t drive_failed_beyond_end(uint8_t drive, const char* path, uint64_t length, uint64_t offset, uint64_t size,
                                 uint16_t status);

// Keeps "drive A: (PATH): what" as the notice that host_disk_notice hands
// out next; drive_take_notice gives it once, then null until another.
void drive_notice(uint8_t drive, const char* path, const Reason& what);
const Reason* drive_take_notice();

// "drive N: no such drive", for a drive past B:, into *out;
// drive_failed_no_such sets it as the failure and returns status.
void drive_no_such(Reason* out, uint8_t drive);
uint16_t drive_failed_no_such(uint8_t drive, uint16_t status);

// Why the drive cannot be used, into *out: "drive A: (PATH): what; set
// DISKREGEN_DRIVE_A to the diskette image file or KIND to use", kind naming
// what else the host takes (MSG_WORD_BLOCK_DEVICE); for a path a tool gave,
// which is the user's to correct and not a variable, "PATH: what".
void drive_unusable(Reason* out, uint8_t drive, const char* path, const Reason& what, MessageId kind);

// The path a tool gave the drive, else the one DISKREGEN_DRIVE_A (or _B)
// names, nullptr when it is unset or empty.
const char* drive_named_path(uint8_t drive);
