// What diskregen needs from its host.  Everything the program asks of the
// operating system goes through these calls, and nothing else in the
// system touches the host.  Each call states what the program needs, not
// how a host provides it: a host is anything that keeps these contracts.
//
// Every reason a call hands back is a Reason (diskregen/reason.h): the
// catalogue's entry for what failed and the system's own words as a value,
// composed in the user's language only where it is shown.
//
// Three hosts and a test double keep them, and each program names the one
// it runs on at link time (diskregen_link_host in CMakeLists.txt):
//   diskregen_host      the real host, by the system built for: on Linux
//                         src/platform/posix/   console, process, memory, clock
//                         src/platform/files/   files, directory search, paths
//                         src/platform/linux/   the drives' system calls: image
//                                               files and block devices of the
//                                               floppy and USB drivers
//                       on Windows
//                         src/platform/windows/ console, process, files, paths,
//                                               and the drives' system calls:
//                                               image files and \\.\ devices
//   diskregen_host_web  the page's (Emscripten): src/platform/web/ (output kept
//                       in memory for the page, no input, no signals, drives
//                       that only read the image files chosen) over
//                       src/platform/files/
//   diskregen_double    the test double (tests/double/): scripted input,
//                       captured output, a fixed clock, an environment of its
//                       own, an allocator that fails on demand, in-memory
//                       drives with faults, an exit that unwinds to the test;
//                       the files and paths of the real host of its system.
// What every host computes alike is src/platform/common/'s, once: the drive
// policy over each host's drive calls (drive.cpp over drive_host.h), the
// assembly of a console line, the reasons every host gives alike for the
// causes they share, the table of open files; and behind headers of their
// own, what is no host call at all (path_parts.h, current_drive.h,
// drive_letter.h, exit_unwind.h).  tests/seam/ holds every host to these
// contracts.
//
// For every call: one thread makes the calls, but for host_error_line,
// which the watch over drive transfers (common/transfer_watch.h) also calls
// from a thread of its own, only while the program's thread waits in a
// drive call (the two never at once); a failure comes back as a
// result (a null, a false, a -1, a status), never as the end of the run, which only
// host_exit (and host_guard_standard_descriptors, before anything else) can
// bring; no call writes to the console but those that say so; every text
// handed in ends in a NUL, and every text handed back is cut to the room
// given and ends in a NUL.
#pragma once

#include <cstddef>
#include <cstdint>

#include "diskregen/host_types.h"
#include "diskregen/reason.h"
#include "diskregen/records.h"

// ---- Console --------------------------------------------------------------
// A line-oriented terminal: the program's dialogue goes out as CP932 bytes
// (converted by the console module when the terminal takes UTF-8) and the
// answers come in a line at a time; an interruption must end a wait for an
// answer, never a transfer half done.

// Writes n bytes to standard output exactly as given (no conversion; a
// Windows console window, which takes UTF-8, is shown them as characters
// whatever its code page).
void host_console_write(const void* bytes, size_t n);

// Pushes buffered standard output out to the terminal or pipe.
void host_console_flush();

// Pushes buffered standard output out, then: null while every write to
// standard output so far went out, else the reason for the first that
// failed (its reader gone, a full device, an I/O error).
// A standard output that was closed at the start is /dev/null
// (host_guard_standard_descriptors), where writes do not fail.
const Reason* host_console_output_failure();

// Reads one line of standard input into buf, like fgets(buf, cap, stdin):
// at most cap - 1 bytes, up to and including a line feed; buf is always
// NUL-terminated.  Flushes standard output first.  Returns the number of
// bytes stored, or -1 at end of input or on a read error with nothing read,
// and -1 (with buf empty) once host_interruption is set, also when it was
// set before the call, or once a write to standard output has failed (no
// one sees the question).
int host_console_read_line(char* buf, int cap);

// True when standard output takes UTF-8, so that console text must be
// converted from CP932.  The name of the environment's locale decides
// (the first set of LC_ALL, LC_CTYPE and LANG, installed or not): a
// codeset of "UTF-8" or "utf8" is UTF-8.  No locale is set for it.
// Windows: when standard output is a console window (host_console_write).
bool host_console_is_utf8();

// The interruptions, numbered as POSIX numbers their signals on every host,
// so that a run ends with the same exit code (128 + the number) and the
// same words everywhere.
constexpr int kSignalHangUp = 1;      // SIGHUP; on Windows, the console window closed
constexpr int kSignalInterrupt = 2;   // SIGINT; on Windows, Ctrl-C or Ctrl-Break
constexpr int kSignalTerminate = 15;  // SIGTERM

// Catches the interruptions (on POSIX SIGINT, SIGTERM and SIGHUP, those not
// ignored when the program started): the handler only notes the
// interruption.  A transfer in flight completes; a wait in
// host_console_read_line ends at once.  POSIX: ignores SIGPIPE, so that a
// write to a pipe whose reader has gone fails (host_console_output_failure)
// instead of ending the process.
void host_catch_interruptions();

// The first of those interruptions caught so far (kSignal...), 0 when none.
int host_interruption();

// Lets the interruptions that host_catch_interruptions catches end the
// process again as they would have without it, and ends it at once when
// one came meanwhile: by that signal on POSIX (its default action, so that
// whoever started the process sees it ended by the signal), with the exit
// code Windows gives a Ctrl-C (STATUS_CONTROL_C_EXIT) on Windows.  For a
// tool that holds interruptions back over a step that must not be cut
// short (its files put in place), and then ends as interrupted.
void host_release_interruptions();

// True when standard input is a terminal that echoes control characters
// (as ^C): a Ctrl-C typed during a wait for an answer then leaves the
// cursor behind that echo, not at the start of a line.
bool host_console_echoes_control();

// True when standard input and output are a console window that the
// system made for this program alone, as for one started from Explorer or
// a shortcut, which closes with its last lines the moment the program
// ends.  False on a terminal or console that another program (a shell)
// holds too, and whenever input or output is redirected.  POSIX: never (a
// terminal outlives its program).
bool host_console_window_is_own();

// Reads one line as host_console_read_line does, for the wait before such
// a window closes: also after an interruption has ended the run.  Only an
// interruption that comes during this wait, or the end of input, ends it
// (-1).  POSIX, where it is never needed: host_console_read_line.
int host_console_read_closing_line(char* buf, int cap);

// Writes one line of text to standard error (a line feed is added, but
// for a text that ends in a carriage return: a progress line, which the
// next one writes over), after pushing out standard output, so that the
// two keep their order.  For the reasons of a failure, which are not part
// of the console dialogue; their names and paths are UTF-8, which a
// Windows console window is shown as characters.
void host_error_line(const char* text);

// ---- Files ----------------------------------------------------------------
// The data files are read through a handle (HostFile, 0 for none), found
// the way DOS found them: a name that differs from the one on disk only in
// case still names the file.  The program never waits on a file: what is not
// a regular file is refused.  Writing is only ever appending to the trace log.

// Opens a regular file for reading in binary mode, without ever waiting
// (a FIFO, a device or a directory fails like a missing file).  When the
// exact name does not exist, the file-name part is matched
// case-insensitively within its directory.  Returns a handle, 0 on failure.
HostFile host_open_read(const char* path);

// Moves the read position of f to offset (from the start), which may lie
// beyond 4 GiB.  0 or -1.
int host_seek(HostFile f, uint64_t offset);

// Reads up to n bytes; returns the count read (short only at end of file),
// or -1 on a read error.  Never waits on a read that makes no progress.
int32_t host_read(HostFile f, void* buf, uint32_t n);

// The size of the file open as f, in *size, beyond 4 GiB too.  0 or -1.
int host_file_size(HostFile f, uint64_t* size);

// Closes f; a handle of 0 is ignored.
void host_close(HostFile f);

// Closes every file the host layer still has open.
void host_close_all();

// Directory search (normal, read-only, hidden and system files): true when
// path names a regular file, with its size in *size (when size is not
// null), whatever that size is: a file above 4 GiB is found, and its
// reader says what is wrong with it.  Same name resolution as
// host_open_read.
bool host_find_file(const char* path, uint64_t* size);

// True when anything at all stands at path (a regular file, a directory, a
// FIFO, a device), with the same name resolution: what is there but is no
// file to read is told apart from a missing file.
bool host_path_exists(const char* path);

// Why the last host_open_read, host_seek, host_read or host_file_size that
// failed did:
// what failed and the system's reason, e.g. MSG_BECAUSE with
// MSG_WHAT_CANNOT_OPEN and "Too many open files" ("cannot open: Too many
// open files"); no reason before any failure.
const Reason& host_file_last_error();

// The path of the file that host_open_read would open for path (its name
// as it stands on disk), cut to cap bytes.  False when there is none.
bool host_resolve_path(const char* path, char* out, size_t cap);

// Opens (creating it if need be, readable by all on POSIX) a log file for appending, refusing to
// follow a symbolic link at path and refusing anything but a regular file,
// without ever waiting (a FIFO).  Returns a handle, or 0 with the reason in
// *reason.
HostFile host_open_log(const char* path, Reason* reason);

// Writes n bytes to a file opened by host_open_log.  0, or -1 with the
// reason in *reason.
int host_write(HostFile f, const void* bytes, uint32_t n, Reason* reason);

// Opens the regular file at path and takes the write lock that a run holds
// on an image-file target for the whole run (lock_for_writing on POSIX),
// without waiting.  A tool takes it before it replaces or overwrites a file
// that may be such a target, and keeps the handle until it is done (closing
// it with host_close releases the lock).  Returns a handle; 0 with *busy
// true and MSG_REASON_IN_USE in *reason when another holds it; 0 with
// *busy false and the reason when the file cannot be opened or is not a
// regular file.  On a file system that keeps no locks, a handle on the
// file unlocked, with MSG_REASON_NO_FILE_LOCKS in *reason (otherwise no
// reason with a handle).
HostFile host_lock_file(const char* path, bool* busy, Reason* reason);

// ---- Paths ----------------------------------------------------------------
// The program finds its companion files beside itself, so it needs its own
// path and the parts of a path.

// Whether a command-line argument is a path of this host and so never an
// option or a target: on POSIX, where every absolute path begins with the
// option character, one that has a "/" after its first character and does
// not begin with "-" (so /dev/sdb or ./t.img, but not /n, /debug or -x);
// on Windows, whose paths are written with "\\", none.
bool host_argument_is_path(const char* arg);

// The program's own path from argument 0: made absolute against the working
// directory when it holds a slash; when it holds none, the first executable
// regular file of that name along the PATH that host_getenv gives (an empty
// entry is the working directory), else the name in the working directory.
// Symbolic links are not resolved.  Cut to cap bytes.  Windows: a path is
// taken as it stands (made absolute), a bare name is the loader's file.
void host_program_path(const char* argv0, char* out, size_t cap);

// ---- Process, clock, environment --------------------------------------------
// The run's surroundings: its standard descriptors, its way out, the time
// stamps of the trace log, the variables that name the language, drives
// and paths.

// The command line in UTF-8, as main is to see it: POSIX hands it over as it
// is, and *argc and *argv stay.  Windows hands main its ANSI code page, in
// which a name of another script is lost: there *argv becomes the wide
// command line (GetCommandLineW, split by CommandLineToArgvW) converted
// once, with argument 0 the program's own file as the loader knows it
// (GetModuleFileNameW), whatever the user typed to start it.  The texts
// stay valid for the whole run.  Each program's main calls it first, after
// host_guard_standard_descriptors.
void host_arguments(int* argc, char*** argv);

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed, so that
// no file the program opens later becomes standard input, output or error
// (console text written into a target image).  POSIX: also makes a write
// past the file size limit (ulimit -f) fail with EFBIG, which the writer
// reports, instead of ending the process with SIGXFSZ.  First call of each
// tool's main, before anything else is opened.  Ends the process with exit
// code 1 when /dev/null cannot be had.
void host_guard_standard_descriptors();

// True when standard output was closed when the program started
// (host_guard_standard_descriptors put the null device in its place):
// nothing written to it reaches anyone.
bool host_standard_output_was_closed();

// Ends the process with the given exit code, or, while exit unwinding is
// on (platform/common/exit_unwind.h: a tool running the system's readers),
// throws HostExit{code} instead; the test double always throws.
[[noreturn]] void host_exit(int code);

// The host's local date and time now, for the trace log.
struct HostTime {
    int year;    // e.g. 2026
    int month;   // 1..12
    int day;     // 1..31
    int hour;    // 0..23
    int minute;  // 0..59
    int second;  // 0..60
};
void host_local_time(HostTime* t);

// The user's language as the host keeps it apart from the environment's
// locale variables, as a locale name ("ja-JP", "en-US"), or null when the
// host has no such setting and the variables name it (POSIX).  Windows:
// the user's interface language.
const char* host_ui_language();

// The value of the environment variable name, or null when it is unset.
// The program reads its environment only through this call (the language,
// the drive paths, the source drive, PATH), so that a host can give it one
// of its own.  The text stays valid until the environment changes.  In
// UTF-8 on every host (Windows: read wide, GetEnvironmentVariableW, so that
// a path in a folder of any name survives).
const char* host_getenv(const char* name);

// ---- Memory -----------------------------------------------------------------
// Each of the run's buffers is allocated once, and a refusal is a message
// to the user, not a crash: an allocation must be able to fail.

// A block of size bytes, or null when the host refuses it or has no memory
// left.  A size of 0 is refused.
void* host_far_alloc(uint32_t size);

// Gives back a block of host_far_alloc; null is ignored.
void host_far_free(void* block);

// ---- Diskette drives ---------------------------------------------------------
// Drives A: (0) and B: (1), each a diskette image file or a block device.
// A drive is the run's alone from its first transfer to host_disk_flush: a
// block device is opened exclusively, and an image file holds the write
// lock of host_lock_file (also while a prompt has it closed), so that a
// second run or a tool finds it in use.  A transfer on a drive that another
// holds fails, with "in use by another process" (an image file) or the
// system's reason in host_disk_last_error.
// The program moves whole tracks by sector number and needs to know: how
// many drives there are, whether a transfer reached the medium, why not
// (in words, for the user and the trace log), and how large the medium is.
// A drive stays the host's between calls: what it knows of the medium holds
// until host_disk_changed says a diskette may have been changed.

// The device status of a drive call: the high byte of its 16-bit result,
// as DOS's absolute disk read and write report it, 0 for success.  Every
// host, the double and the tests name them so; the program tells only zero
// from non-zero, but for the layout refused and the write refused whole.
enum DriveStatus : uint8_t {
    kDriveOk = 0x00,
    kDriveWriteProtected = 0x03,  // the medium refused the write whole
    kDriveSectorNotFound = 0x04,  // beyond the end of the medium, or a transfer cut short
    kDriveLayoutRefused = 0x0C,   // the drive cannot take the diskette's layout (host_disk_set_geometry)
    kDriveFault = 0x20,           // anything else
    kDriveNoMedium = 0x80,        // no diskette, no drive, or a drive that cannot be had
};

// A drive call's result for status (its low byte 0).
constexpr uint16_t drive_result(DriveStatus status) { return static_cast<uint16_t>(status << 8); }

// What a user of this host is told of its drives and of how a run is
// ended (--help), as facts of the host, never texts of it.
struct HostConventions {
    const char* drive_paths[2];  // the path of A: and of B: when DISKREGEN_DRIVE_A and _B name none:
                                 // "/dev/fd0" and "/dev/fd1"; Windows "\\.\A:" and "\\.\B:"
    bool drive_letters;          // a drive variable names an image file or a drive (a letter, E:, or a
                                 // device, \\.\E:); else an image file or a block device
    bool console_events;         // a user ends a run with Ctrl-C, Ctrl-Break or by closing the console
                                 // window (exit codes 130, 129); else by a signal n (128 + n)
};
const HostConventions& host_conventions();

// The number of diskette drives the host has, 0 to 2.  With fewer than
// two, drive B: is drive A: (the one drive answers to both letters; see
// platform/common/drive_letter.h).  The drive calls below take the drive a
// letter reaches, never the letter.
int host_drive_count();

// Reads or writes packet->sector_count sectors of the medium's sector size
// (its boot sector's, 512 when that names none the host takes), starting at
// packet->start_sector, on drive.  A read of sectors written before must
// come from the medium, not from a cache in front of it (the read-back of
// the creation loop checks the diskette itself).  Result 0 on success, else
// an error code whose high byte is the device status (DriveStatus), with
// host_disk_last_error set.
uint16_t host_absolute_read(uint8_t drive, const TransferPacket* packet);
uint16_t host_absolute_write(uint8_t drive, const TransferPacket* packet);

// Makes everything written to drive reach the medium, and ends the run's
// use of the drive.  For an image file, also makes sure that its path still
// names the file that was written (the same file, not another renamed
// over it, nor none): otherwise kDiskFileReplaced with host_disk_last_error
// saying so.  0 or an error code as above.
uint16_t host_disk_flush(uint8_t drive);

// host_disk_flush's result when the image file written is no longer at its
// path: a device status of kDriveFault, told apart by its low byte.
constexpr uint16_t kDiskFileReplaced = drive_result(kDriveFault) | 0x01;

// Tells drive the layout of the diskette about to be written, from its
// boot sector, for the rest of the run.  A drive of the Linux floppy driver
// numbers sectors through a layout of its own, guessed at the first read
// after each diskette change (a 21-sector diskette reads as an 18-sector
// one), so it is set to this layout now and, should it have lost it, again
// before every later transfer.  Other drives take any layout.  Returns 0;
// drive_result(kDriveLayoutRefused) when the drive cannot take the layout
// or its driver refuses it; or an error code as above; host_disk_last_error
// then names both layouts and the reason.
uint16_t host_disk_set_geometry(uint8_t drive, uint16_t sectors_per_track, uint16_t heads,
                                uint16_t cylinders);

// Makes path the path of drive (0 = A:, 1 = B:) for the rest of the
// process, in place of the one its variable (DISKREGEN_DRIVE_A, _B) or
// the machine gives it, for a tool whose command line names its target
// (diskpack verify): an image file, a block device, on Windows a drive
// letter or \\.\ device, taken as the variable takes it.  With read_only
// the drive is only ever opened for reading: an image file is not locked,
// and a write fails as on a write-protected diskette.  The drive's texts
// then name it by the path alone, "PATH: read: Input/output error", since
// the user named no letter.  A drive open now is closed first; null gives
// the drive its variable's path again.
void host_disk_use_path(uint8_t drive, const char* path, bool read_only);

// Why the last open or transfer on any drive failed: the drive, its host
// path, what failed and the system's reason, e.g. "drive A: (/dev/sdz):
// cannot open: No such file or directory" (MSG_DRIVE_FAILED_BECAUSE); no
// reason when there is none.
const Reason& host_disk_last_error();

// The user has been asked to insert a diskette into drive (the drive the
// prompt's letter reaches, drive_of_letter): what is known of
// the drive is learned again by its next transfer, and an image file is
// closed now, so that the file at its path then is the diskette in the
// drive (a file renamed or replaced meanwhile included).  Its lock is kept
// meanwhile; the next transfer takes the lock on the file found then.
void host_disk_changed(uint8_t drive);

// What the user should know of a drive that is no failure, once: "drive
// A: (PATH): ..." (an image file on a file system that keeps no locks,
// used without its lock); null when there is nothing new.  Each notice is
// handed out once.
const Reason* host_disk_notice();

// Whether the path of drive (0 = A:, 1 = B:) can serve as that drive: it
// exists, is a diskette image file or a block device, and may be opened for
// reading and writing.  Only the path is looked at, never the medium: the
// drive is not opened, since its diskette may go in only when asked for.
// False with the reason naming the drive, its path, what is wrong and the
// variable that names the path, e.g. "drive A: (/dev/fd0): No such file or
// directory; set DISKREGEN_DRIVE_A to the diskette image file or block
// device to use" (MSG_DRIVE_UNUSABLE).
bool host_drive_usable(uint8_t drive, Reason* reason);

// A transfer (or flush) that has not returned after 30 s is told on
// standard error, once, while the program goes on waiting for it: a drive
// may take that long to give up, and a read waiting on a drive cannot be
// interrupted, but the user must not face a silent hang.  The line is
// "PROGRAM: " and no_answer, a template in the form of standard error (the
// catalogue's MSG_DRIVE_NO_ANSWER) whose conversions take the drive's
// letter, its path and the seconds: "PROGRAM: drive A: (PATH): no answer
// for 30 s", program naming the program as its other lines there begin;
// for a drive given a path (host_disk_use_path), no_answer_by_path
// (MSG_PATH_NO_ANSWER: "PROGRAM: PATH: no answer for 30 s").  A host
// without drives does nothing.
void host_disk_watch(const char* program, const char* no_answer, const char* no_answer_by_path);

// The capacity of the medium in drive, in bytes: 0 with *bytes set; 1 when
// it cannot be known yet (a floppy-driver drive before host_disk_set_geometry
// gave it the medium's layout); -1 when the drive cannot be opened or its
// size learned, with host_disk_last_error set.
int host_disk_capacity(uint8_t drive, uint64_t* bytes);
