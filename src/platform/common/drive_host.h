// What a host gives the drive policy (common/drive.cpp): the system's own
// calls on a drive's file or device, and nothing of the policy.  Each host
// keeps the system's handles of drives 0 (A:) and 1 (B:) between calls;
// the policy keeps what the run knows of them.
//
//   linux/drive_linux.cpp      image files and block devices: O_DIRECT, the
//                              floppy driver's layout (FDSETPRM), FDFLUSH
//   windows/drive_windows.cpp  image files and \\.\ devices: unbuffered
//                              write-through, the volume lock, the geometry
//   web/drive_web.cpp          no drives of its own: the image files chosen,
//                              read only
//
// A call that fails fills a DriveError: its cause, for the policy to tell
// the status and the words, and the system's reason.
#pragma once

#include <cstddef>
#include <cstdint>

#include "diskregen/reason.h"

// Why a drive call failed, as every host tells it.
enum class DriveCause : uint8_t {
    kNone,
    kNoDiskette,      // the drive has no medium (the floppy driver's ENXIO, ENOMEDIUM, Windows' not ready)
    kRemoved,         // the device went away during the run
    kWriteProtected,  // the medium or the file refuses writing (EROFS, EACCES, EPERM, ERROR_WRITE_PROTECT)
    kMissing,         // nothing at the path, or no device behind it (ENOENT, ENXIO, ENODEV)
    kBusy,            // another has the device (a mounted block device, a sharing violation)
    kBeyondEnd,       // a sector the medium does not have, or its end reached
    kOther,
};

struct DriveError {
    DriveCause cause;
    Reason what;    // what failed, when the host says more than the policy's word (MSG_DRIVE_VOLUME_IN_USE)
    Reason reason;  // the system's reason (errno_reason: "Input/output error"), or none
};

// Fills *e with cause, what (kNoReason for none) and reason (kNoReason for
// none), and returns false, for a host's call to return as it fails.
bool drive_error(DriveError* e, DriveCause cause, const Reason& what, const Reason& reason);

// What the host found when it opened a drive's path.
struct DriveFacts {
    bool device;            // a block device or a \\.\ device, not an image file
    bool layout_guessed;    // the drive numbers sectors by a layout it guesses after each diskette change
                            // (the Linux floppy driver): the run's layout is given again before every
                            // transfer (drive_host_keep_layout), and the medium's size follows it
    bool read_only;         // opened for reading only
    uint32_t direct_block;  // transfers must be whole blocks of this size, at such offsets, from a buffer
                            // aligned to it (direct I/O); 1 when any transfer will do
};

// A file's identity on its file system, to tell whether a path still
// names the file written.
struct DriveIdentity {
    uint64_t volume;
    uint64_t file;
};

// The path of drive: the one its variable names (named, null when none),
// as the host takes it (Windows: a drive letter alone, E:, is that drive's
// device \\.\E:), else the machine's own drive (host_conventions()'s:
// /dev/fd0, \\.\A:).  The text stays valid until the next call for drive.
const char* drive_host_path(uint8_t drive, const char* named);

// Whether the machine has its own drive (one no variable names) at all.
bool drive_host_default_present(uint8_t drive);

// The word for what beside an image file the host takes as a drive, for
// the texts that name what may be set (MSG_WORD_BLOCK_DEVICE, "block
// device"; MSG_WORD_DEVICE).
MessageId drive_host_device_word();

// Whether path can serve as a drive, looking at the path only (never the
// medium); false with what is wrong in *what, e.g. MSG_REASON_IS_DIRECTORY,
// "No such file or directory".
bool drive_host_path_usable(const char* path, Reason* what);

// Opens path as drive's: a regular file (an image) or a device, for reading
// and writing, or reading only when writable is false; a device
// exclusively, so that no file system has it mounted.  Nothing else (a
// directory, a FIFO) is opened: kMissing with what saying so.
bool drive_host_open(uint8_t drive, const char* path, bool writable, DriveFacts* facts, DriveError* error);

// Closes drive's handles.  With keep_lock, an image file's handle that
// holds the write lock (drive_host_lock) stays open, holding it, until
// drive_host_resume_lock or drive_host_drop_lock.
void drive_host_close(uint8_t drive, bool keep_lock);

// Takes the write lock of an image file just opened, without waiting: 0
// when taken, 1 when another holds it, -1 when it cannot be had (error);
// kDriveNoLocks when the file system keeps no such locks at all (some
// network and user-space file systems), so that the file can only be used
// unlocked, with error->what saying so for the user
// (MSG_REASON_NO_FILE_LOCKS).
constexpr int kDriveNoLocks = 2;
int drive_host_lock(uint8_t drive, DriveError* error);

// The file just opened is the one whose lock was kept: its kept handle
// serves as the drive's again (the one just opened is closed).
void drive_host_resume_lock(uint8_t drive);

// Gives up the lock kept across a close.
void drive_host_drop_lock(uint8_t drive);

// The identity of the file open on drive, or of the file at path; false
// when it cannot be had (no file at path).
bool drive_host_identity(uint8_t drive, DriveIdentity* id);
bool drive_host_path_identity(const char* path, DriveIdentity* id);

// The size of the medium in bytes.  boot_bytes is what the medium's boot
// sector says it holds (0 when it says nothing), for a device that tells
// its size no other way (wine's mapped drives).
bool drive_host_size(uint8_t drive, uint64_t boot_bytes, uint64_t* size, DriveError* error);

// Reads or writes length bytes at offset, from or into buffer, moving as
// much as the system will; *moved says how much.  With direct_block above
// 1, offset, length and buffer are whole blocks (the policy widens them).
// A read of what was written comes from the medium.  A device is made the
// run's before its first write (Windows: its volume locked and dismounted).
bool drive_host_read(uint8_t drive, uint8_t* buffer, uint64_t offset, uint64_t length, uint64_t* moved,
                     DriveError* error);
bool drive_host_write(uint8_t drive, const uint8_t* buffer, uint64_t offset, uint64_t length, uint64_t* moved,
                      DriveError* error);

// Makes what was written reach the medium, and (after a write to a device)
// no cache answer a read in its place.
bool drive_host_sync(uint8_t drive, DriveError* error);

// After a write failed: whatever the failure left to report to every
// handle opened before anyone saw it (Linux's write-back errors) is taken
// now, so that the next write's sync reports that write alone.
void drive_host_settle(uint8_t drive);

// Makes the drive number sectors by the layout sectors x heads x cylinders
// (the floppy driver), or checks that it does (a device that tells its
// geometry).  0; 1 when the drive cannot take the layout (the reason in
// error, naming both layouts); -1 when the drive failed.
int drive_host_keep_layout(uint8_t drive, uint16_t sectors, uint16_t heads, uint16_t cylinders, DriveError* error);

// Between hold_signals(true) and hold_signals(false) the calling thread
// takes none of the interruptions the program catches, and a thread it
// starts meanwhile never takes one (POSIX: they are blocked, and the new
// thread inherits the mask).  The watch over transfers (transfer_watch.cpp)
// starts its thread so, that an interruption reaches the program's thread,
// which acts on it, at once: a thread that took it first could be the
// last to run.  The pair does not nest.  Kept beside the interruptions it
// holds (posix/host_posix.cpp, windows/host_windows.cpp), not by a drive.
void drive_host_hold_signals(bool hold);

// After a failed or short transfer on a device: whether the device itself
// has gone (a USB drive unplugged), which the failure's own error may not
// say.
bool drive_host_gone(uint8_t drive);
