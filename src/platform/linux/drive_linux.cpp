// Diskette drives on a Linux host, below the drive policy: a drive is a
// diskette image file or a block device (an internal floppy drive /dev/fdN,
// or a USB floppy drive /dev/sdX); /dev/fd0 and /dev/fd1 when no variable
// names another.
//
// A block device is claimed exclusively (O_EXCL), so that a mounted
// diskette is refused rather than overwritten beneath its file system, and
// moved with O_DIRECT, so that what is read back comes from the medium and
// no track is written through the page cache; the floppy driver is told
// the diskette's layout (FDSETPRM) and its track buffer dropped (FDFLUSH).
// Those two calls the driver allows only on a descriptor open for writing:
// a floppy drive opened for reading only (a write-protected diskette, a
// drive only read) is given its layout through a descriptor opened with
// O_ACCMODE, the driver's way (fdutils' setfdprm's) to an ioctl as a
// writer that can neither read nor write, so that the medium's
// write-protect tab does not refuse the open.
#include <fcntl.h>
#include <linux/fd.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/common/drive_host.h"
#include "platform/common/reasons.h"
#include "platform/files/file_identity.h"
#include "platform/platform.h"
#include "platform/files/file_lock.h"
#include "platform/linux/floppy.h"

namespace {

constexpr unsigned kFloppyMajor = 2;

struct LinuxDrive {
    int fd = -1;         // read and write (or read only), -1 while closed
    int direct_fd = -1;  // block devices: O_DIRECT transfers, -1 when not available
    int lock_fd = -1;    // image files: the descriptor that holds the write lock while fd is closed
    int layout_fd = -1;  // a floppy opened for reading only: the descriptor its layout is set through
    bool block = false;
    bool floppy = false;
    char path[kPathMax] = "";
};

LinuxDrive g_drives[2];

// The cause of errno value error, for a path that is (or is not) a device
// of the floppy driver.  With no medium in the drive the floppy driver
// refuses an open with ENXIO and the SCSI disk driver (USB drives) with
// ENOMEDIUM.
DriveCause cause_of(int error, bool floppy) {
    if (error == ENOMEDIUM || (error == ENXIO && floppy)) return DriveCause::kNoDiskette;
    if (error == EROFS || error == EACCES || error == EPERM) return DriveCause::kWriteProtected;
    if (error == ENOENT || error == ENXIO || error == ENODEV) return DriveCause::kMissing;
    return error == EBUSY ? DriveCause::kBusy : DriveCause::kOther;
}

bool failed(int error, bool floppy, DriveError* e) {
    return drive_error(e, cause_of(error, floppy), kNoReason, errno_reason(error));
}

const HostConventions kConventions{{"/dev/fd0", "/dev/fd1"}, false, false};

}  // namespace

const HostConventions& host_conventions() { return kConventions; }

const char* drive_host_path(uint8_t drive, const char* named) {
    return named != nullptr ? named : kConventions.drive_paths[drive];
}

bool drive_host_default_present(uint8_t drive) { return access(kConventions.drive_paths[drive], F_OK) == 0; }

MessageId drive_host_device_word() { return MSG_WORD_BLOCK_DEVICE; }

bool drive_host_path_usable(const char* path, Reason* what) {
    struct stat st{};
    if (stat(path, &st) != 0) {
        *what = errno_reason(errno);
    } else if (S_ISDIR(st.st_mode)) {
        reason_make(what, MSG_REASON_IS_DIRECTORY);
    } else if (!S_ISREG(st.st_mode) && !S_ISBLK(st.st_mode)) {
        reason_make(what, MSG_DRIVE_NOT_IMAGE_OR_BLOCK);
    } else if (access(path, R_OK | W_OK) != 0) {
        *what = errno_reason(errno);
    } else {
        return true;
    }
    return false;
}

bool drive_host_open(uint8_t drive, const char* path, bool writable, DriveFacts* facts, DriveError* error) {
    LinuxDrive& d = g_drives[drive];
    snprintf(d.path, sizeof d.path, "%s", path);
    struct stat st{};
    if (stat(path, &st) != 0) return failed(errno, false, error);
    d.block = S_ISBLK(st.st_mode);
    if (!d.block && !S_ISREG(st.st_mode)) {
        const MessageId why = S_ISDIR(st.st_mode) ? MSG_REASON_IS_DIRECTORY : MSG_DRIVE_NOT_IMAGE_OR_BLOCK;
        return drive_error(error, DriveCause::kMissing, reason_of(MSG_BECAUSE, {MSG_WHAT_CANNOT_OPEN, why}),
                           kNoReason);
    }
    const bool floppy_node = d.block && major(st.st_rdev) == kFloppyMajor;
    const int access_mode = writable ? O_RDWR : O_RDONLY;
    d.fd = open(path, access_mode | O_CLOEXEC | (d.block ? O_EXCL : 0));
    if (d.fd < 0) return failed(errno, floppy_node, error);
    d.floppy = d.block && (floppy_node || floppy_driver_device(d.fd));
    *facts = DriveFacts{};
    facts->device = d.block;
    facts->layout_guessed = d.floppy;
    facts->read_only = !writable;
    facts->direct_block = 1;
    d.direct_fd = -1;
    if (d.block) {
        int size = 0;
        uint32_t logical = 512;
        if (ioctl(d.fd, BLKSSZGET, &size) == 0 && size >= 512 && (size & (size - 1)) == 0) {
            logical = static_cast<uint32_t>(size);
        }
        d.direct_fd = open(path, access_mode | O_DIRECT | O_CLOEXEC);
        if (d.direct_fd >= 0) facts->direct_block = logical;
    }
    // Without it, a layout the driver does not guess fails as refused.
    d.layout_fd = d.floppy && !writable ? open(path, O_ACCMODE | O_CLOEXEC | O_NONBLOCK) : -1;
    return true;
}

void drive_host_close(uint8_t drive, bool keep_lock) {
    LinuxDrive& d = g_drives[drive];
    if (d.direct_fd >= 0) close(d.direct_fd);
    d.direct_fd = -1;
    if (d.layout_fd >= 0) close(d.layout_fd);
    d.layout_fd = -1;
    if (d.fd >= 0 && keep_lock && d.lock_fd < 0) {
        d.lock_fd = d.fd;
    } else if (d.fd >= 0) {
        close(d.fd);
    }
    d.fd = -1;
}

int drive_host_lock(uint8_t drive, DriveError* error) {
    const int taken = lock_for_writing(g_drives[drive].fd);
    if (taken < 0) failed(errno, false, error);
    if (taken != kNoFileLocks) return taken;
    drive_error(error, DriveCause::kOther, reason_of(MSG_REASON_NO_FILE_LOCKS), kNoReason);
    return kDriveNoLocks;
}

void drive_host_resume_lock(uint8_t drive) {
    LinuxDrive& d = g_drives[drive];
    close(d.fd);
    d.fd = d.lock_fd;
    d.lock_fd = -1;
}

void drive_host_drop_lock(uint8_t drive) {
    LinuxDrive& d = g_drives[drive];
    if (d.lock_fd >= 0) close(d.lock_fd);
    d.lock_fd = -1;
}

bool drive_host_identity(uint8_t drive, DriveIdentity* id) { return file_identity_of(g_drives[drive].fd, id); }

bool drive_host_path_identity(const char* path, DriveIdentity* id) { return file_identity_at(path, id); }

bool drive_host_size(uint8_t drive, uint64_t, uint64_t* size, DriveError* error) {
    const LinuxDrive& d = g_drives[drive];
    if (d.block) {
        if (ioctl(d.fd, BLKGETSIZE64, size) == 0) return true;
    } else {
        struct stat st{};
        if (fstat(d.fd, &st) == 0) {
            *size = static_cast<uint64_t>(st.st_size);
            return true;
        }
    }
    return failed(errno, d.floppy, error);
}

bool drive_host_read(uint8_t drive, uint8_t* buffer, uint64_t offset, uint64_t length, uint64_t* moved,
                     DriveError* error) {
    const LinuxDrive& d = g_drives[drive];
    const ssize_t got = pread(d.direct_fd >= 0 ? d.direct_fd : d.fd, buffer, length, static_cast<off_t>(offset));
    if (got < 0) return failed(errno, d.floppy, error);
    *moved = static_cast<uint64_t>(got);
    return true;
}

bool drive_host_write(uint8_t drive, const uint8_t* buffer, uint64_t offset, uint64_t length, uint64_t* moved,
                      DriveError* error) {
    const LinuxDrive& d = g_drives[drive];
    const ssize_t put = pwrite(d.direct_fd >= 0 ? d.direct_fd : d.fd, buffer, length, static_cast<off_t>(offset));
    if (put < 0) return failed(errno, d.floppy, error);
    *moved = static_cast<uint64_t>(put);
    return true;
}

bool drive_host_sync(uint8_t drive, DriveError* error) {
    const LinuxDrive& d = g_drives[drive];
    if (fsync(d.fd) != 0) return failed(errno, d.floppy, error);
    // The floppy driver keeps the last track in a buffer of its own, which
    // would answer the read-back; FDFLUSH drops it.  BLKFLSBUF drops the
    // page cache where it is permitted (O_DIRECT reads do without it).
    if (d.floppy && ioctl(d.fd, FDFLUSH) != 0) return failed(errno, d.floppy, error);
    if (d.block) ioctl(d.fd, BLKFLSBUF);
    return true;
}

void drive_host_settle(uint8_t drive) {
    // A failed write can leave a write-back error behind (its pages, written
    // back when the drive was closed, lost), and Linux reports it to every
    // file description opened before anyone saw it, this one too.
    fsync(g_drives[drive].fd);
}

int drive_host_keep_layout(uint8_t drive, uint16_t sectors, uint16_t heads, uint16_t cylinders, DriveError* error) {
    const LinuxDrive& d = g_drives[drive];
    if (!d.floppy) return 0;
    Reason why;
    const int failure = floppy_set_geometry(d.layout_fd >= 0 ? d.layout_fd : d.fd,
                                            d.direct_fd >= 0 ? d.direct_fd : d.fd, sectors, heads, cylinders, &why);
    if (failure == 0) return 0;
    drive_error(error, cause_of(failure, true), why, kNoReason);
    if (failure == EINVAL || failure == EIO || failure == EPERM || failure == ENOTTY) return 1;
    return -1;
}

bool drive_host_gone(uint8_t drive) {
    const LinuxDrive& d = g_drives[drive];
    if (!d.block || d.floppy) return false;
    // The node goes with its device; a device unplugged keeps its open
    // descriptors, sized down to nothing.
    struct stat st{};
    if (stat(d.path, &st) != 0) return errno == ENOENT;
    uint64_t size = 0;
    if (ioctl(d.fd, BLKGETSIZE64, &size) != 0) return errno == ENODEV || errno == ENXIO;
    return size == 0;
}
