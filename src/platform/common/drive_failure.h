// The texts of the drives' failures, alike on every host.  Each host keeps
// its own mapping of the system's errors to statuses and its own reason
// texts; drive is 0 for A: and 1 for B:.
#pragma once

#include <cstddef>
#include <cstdint>

// A path given to drive by a tool for the rest of the process
// (host_disk_use_path), in place of the one its variable names; null or ""
// takes it back.  With read_only the drive is opened for reading only.
void drive_give_path(uint8_t drive, const char* path, bool read_only);

// Whether drive was given a path to read only.
bool drive_read_only(uint8_t drive);

// How every text of drive names it at path, into out (bounded by cap):
// "drive A: (PATH)", or the path alone when a tool gave it, the user having
// named no letter.
void drive_name(char* out, size_t cap, uint8_t drive, const char* path);

// The text of the last failure set here (host_disk_last_error), empty
// until one came.
const char* drive_failure_text();

// Sets the failure text "drive A: (PATH): what", or with a reason
// "drive A: (PATH): what: reason" (the drive named by drive_name, as in
// every text below).  Returns status.
uint16_t drive_failed(uint8_t drive, const char* path, const char* what, const char* reason, uint16_t status);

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
void drive_notice(uint8_t drive, const char* path, const char* what);
const char* drive_take_notice();

// Writes "drive N: no such drive", for a drive past B:, into out (bounded
// by cap); drive_failed_no_such sets it as the failure text and returns
// status.
void drive_no_such_text(char* out, size_t cap, uint8_t drive);
uint16_t drive_failed_no_such(uint8_t drive, uint16_t status);

// Writes why the drive cannot be used into out (bounded by cap): "drive A:
// (PATH): what; set DISKREGEN_DRIVE_A to the diskette image file or KIND
// to use", KIND naming what else the host takes ("block device"); for a
// path a tool gave, "PATH: what".
void drive_unusable_text(char* out, size_t cap, uint8_t drive, const char* path, const char* what, const char* kind);

// The path a tool gave the drive, else the one DISKREGEN_DRIVE_A (or _B)
// names, nullptr when it is unset or empty.
const char* drive_named_path(uint8_t drive);
