// A watch over the drive transfer in flight.  A transfer that does not
// return is the kernel's (or the device's) to end: a read waiting on a
// drive cannot be interrupted.  But the user must not face a silent hang,
// so once a transfer has taken longer than the limit, one line on standard
// error names the drive; the run goes on waiting.  Kept by a thread of its
// own, started with the first transfer, which looks at the transfer in
// flight once a second (at a limit of 30 s) and is otherwise asleep: beginning and
// ending a transfer costs the drive host no system call.  When the thread
// cannot start, the transfers go on unwatched.
#pragma once

#include <cstdint>

// A transfer of drive (0 A:, 1 B:) at path begins; by_path when a tool
// gave the drive that path, which then names it alone.  path is copied.
void transfer_watch_begin(uint8_t drive, const char* path, bool by_path);

// The transfer in flight has returned.  Returns once a line the watch is
// writing for it is written, so that the line and the caller's own never
// meet on standard error.
void transfer_watch_end();

// The program's name, which begins the line, and the templates of the rest
// (host_disk_watch), for a drive and for a drive a tool gave a path: their
// conversions take the drive's letter, its path and the seconds, "drive
// %s: (%s): no answer for %s s" and "%2$s: no answer for %3$s s" in
// English.  A null template leaves the one before.
void transfer_watch_set_line(const char* prefix, const char* no_answer, const char* no_answer_by_path);

// How long a transfer may take before the line, in seconds (30 unless
// changed; the tests shorten it).  The line reads "PREFIX: NAME: no answer
// for N s", e.g. "MKDISK: drive A: (/dev/fd0): no answer for 30 s".
void transfer_watch_set_limit(double seconds);
