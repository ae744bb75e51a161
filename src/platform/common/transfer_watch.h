// A watch over the drive transfer in flight.  A transfer that does not
// return is the kernel's (or the device's) to end: a read waiting on a
// drive cannot be interrupted.  But the user must not face a silent hang,
// so once a transfer has taken longer than the limit, one line on standard
// error names the drive; the run goes on waiting.  Kept by a thread of its
// own, started with the first transfer, which looks at the transfer in
// flight once a second (at a limit of 30 s) and is otherwise asleep: beginning and
// ending a transfer costs the drive host no system call.
#pragma once

#include <cstdint>

// The transfer of drive (0 = A:) at path begins; path is copied.
void transfer_watch_begin(uint8_t drive, const char* path);

// The transfer in flight has returned.
void transfer_watch_end();

// The program's name, which begins the line, and the template of the rest
// (host_disk_watch): its conversions take the drive's letter, its path and
// the seconds, "drive %s: (%s): no answer for %s s" in English.
void transfer_watch_set_line(const char* prefix, const char* no_answer);

// How long a transfer may take before the line, in seconds (30 unless
// changed; the tests shorten it).  The line reads "PREFIX: drive A: (PATH):
// no answer for N s".
void transfer_watch_set_limit(double seconds);
