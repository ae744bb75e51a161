// Diskette drives on a Linux host.  A drive is a diskette image file or a
// block device (an internal floppy drive /dev/fdN or a USB floppy drive):
// A: is the path in DISKREGEN_DRIVE_A, B: the one in DISKREGEN_DRIVE_B,
// /dev/fd0 and /dev/fd1 when they are unset.
//
// A drive stays open between transfers, so a block device stays claimed
// (O_EXCL) for the whole run; it is closed after a failed transfer (the
// medium may be gone or changed, the next transfer opens it again) and by
// host_disk_flush at the end of the run.  An image file is claimed by a
// write lock (lock_for_writing) instead, held from its first open to that
// flush: while the drive's descriptor is closed, a descriptor kept for the
// lock alone holds it, so that no second run and no tool replacing the
// file can come in between.  What is known of a drive (the
// drive count, the medium's size and sector size) is learned when it is
// opened and again after each prompt for its diskette, never per transfer
// (but for the floppy driver's size, which follows the layout it uses).
// An image file is closed at such a prompt: the file found at its path
// afterwards is the diskette now in the drive.
#include <fcntl.h>
#include <linux/fd.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/common/drive_failure.h"
#include "platform/files/file_lock.h"
#include "platform/linux/floppy.h"
#include "platform/platform.h"

namespace {

// Device status bytes, as the high byte of a transfer's result.
constexpr uint16_t kWriteProtected = 0x0300;
constexpr uint16_t kNotFound = 0x0400;  // beyond the end of the medium, or short
constexpr uint16_t kNoMedium = 0x8000;
constexpr uint16_t kOtherFault = 0x2000;
constexpr uint16_t kLayoutRefused = 0x0C00;  // the drive cannot take the diskette's layout

constexpr unsigned kFloppyMajor = 2;

struct HostDrive {
    int fd;         // read and write (or read only), -1 while closed
    int direct_fd;  // block devices: O_DIRECT reads, -1 when not available
    bool block;
    bool floppy_driver;
    bool read_only;
    uint32_t sector_size;    // of the medium, from its boot sector
    uint32_t logical_block;  // of the block device, for O_DIRECT alignment
    // The layout the run writes (host_disk_set_geometry), 0 until given;
    // kept across closes, since a reopened floppy drive has forgotten it.
    uint16_t layout_sectors;
    uint16_t layout_heads;
    uint16_t layout_cylinders;
    int64_t size;            // of the medium in bytes, -1 when it could not be learned
    int size_errno;          // why not, when size is -1
    bool stale;              // a prompt for its diskette came since the facts were learned
    bool write_failed;       // the last write failed: the next one first takes what it left to report
    int sync_errno;          // the flush of an image file closed at a prompt failed; told by host_disk_flush
    // Image files: the descriptor that holds the write lock while fd is
    // closed (-1 otherwise), and the file last opened, so that the end of
    // the run can tell whether the path still names the file written.
    int lock_fd;
    bool identity_known;
    dev_t file_dev;
    ino_t file_ino;
    bool unlocked_told;  // the user was told that the file system keeps no locks
    char path[kPathMax];
};

HostDrive g_drives[2] = {
    {-1, -1, false, false, false, 512, 512, 0, 0, 0, -1, 0, false, false, 0, -1, false, 0, 0, false, {}},
    {-1, -1, false, false, false, 512, 512, 0, 0, 0, -1, 0, false, false, 0, -1, false, 0, 0, false, {}}};
int g_drive_count = -1;  // the number of drives once learned, -1 until then

const char* drive_path(uint8_t drive) {
    const char* named = drive_named_path(drive);
    if (named != nullptr) return named;
    return drive == 0 ? "/dev/fd0" : "/dev/fd1";
}

bool drive_present(uint8_t drive) {
    if (drive_named_path(drive) != nullptr) return true;
    return access(drive_path(drive), F_OK) == 0;
}

uint16_t status_for_errno(int error) {
    switch (error) {
        case EROFS:
        case EACCES:
        case EPERM:
            return kWriteProtected;
        case ENOENT:
        case ENXIO:
        case ENOMEDIUM:
        case ENODEV:
        case EBUSY:
            return kNoMedium;
        default:
            return kOtherFault;
    }
}

// The failure's text names the drive and its path, e.g.
// "drive A: (/dev/sdz): cannot open: No such file or directory".
uint8_t drive_of(const HostDrive& d) { return &d == &g_drives[0] ? 0 : 1; }

uint16_t fail_errno(const HostDrive& d, const char* what, int error) {
    return drive_failed(drive_of(d), d.path, what, strerror(error), status_for_errno(error));
}

uint16_t fail_text(const HostDrive& d, const char* text, uint16_t status) {
    return drive_failed(drive_of(d), d.path, text, nullptr, status);
}

// Closes the drive's descriptors.  An image file's lock stays, held by
// the descriptor kept for it, until release_drive.
void close_drive(HostDrive& d) {
    if (d.direct_fd >= 0) close(d.direct_fd);
    d.direct_fd = -1;
    if (d.fd >= 0 && !d.block && !d.read_only && d.lock_fd < 0) {
        d.lock_fd = d.fd;
    } else if (d.fd >= 0) {
        close(d.fd);
    }
    d.fd = -1;
}

// Closes the drive and gives up an image file's lock: the end of the run.
void release_drive(HostDrive& d) {
    close_drive(d);
    if (d.lock_fd >= 0) close(d.lock_fd);
    d.lock_fd = -1;
}

bool same_file(const struct stat& st, const HostDrive& d) {
    return d.identity_known && st.st_dev == d.file_dev && st.st_ino == d.file_ino;
}

// Takes the write lock on the image file just opened on d.fd, unless the
// descriptor kept for the lock is on that same file, which then serves as
// the drive's descriptor again.  0, or a status with the failure text set (the
// drive closed again).
uint16_t lock_image_file(HostDrive& d, const struct stat& st) {
    if (d.lock_fd >= 0 && same_file(st, d)) {
        close(d.fd);
        d.fd = d.lock_fd;
        d.lock_fd = -1;
        return 0;
    }
    int taken = lock_for_writing(d.fd);
    int error = errno;
    if (taken == kNoFileLocks) {
        if (!d.unlocked_told) drive_notice(drive_of(d), d.path, kNoFileLocksText);
        d.unlocked_told = true;
        taken = 0;
    }
    if (taken != 0) {
        close(d.fd);
        d.fd = -1;
        if (taken == 1) return fail_text(d, "in use by another process", status_for_errno(EBUSY));
        return fail_errno(d, "cannot lock", error);
    }
    // Another file is at the path now (a diskette changed at a prompt):
    // the lock of the one before is of no use any more.
    if (d.lock_fd >= 0) close(d.lock_fd);
    d.lock_fd = -1;
    return 0;
}

bool permission_refused(int error) { return error == EROFS || error == EACCES || error == EPERM; }

// Learns the size of the medium in bytes into d.size (-1 with d.size_errno).
void learn_medium_size(HostDrive& d) {
    d.size = -1;
    d.size_errno = 0;
    if (d.block) {
        uint64_t size = 0;
        if (ioctl(d.fd, BLKGETSIZE64, &size) == 0) d.size = static_cast<int64_t>(size);
    } else {
        struct stat st{};
        if (fstat(d.fd, &st) == 0) {
            d.size = st.st_size;
            d.identity_known = true;
            d.file_dev = st.st_dev;
            d.file_ino = st.st_ino;
        }
    }
    if (d.size < 0) d.size_errno = errno;
}

// Reads length bytes at offset from the medium itself.  A block device is
// read with O_DIRECT through a buffer aligned to its logical block size, so
// that a read-back cannot be answered from the page cache.  Returns the
// count read or -1 with errno set.
int64_t read_medium(const HostDrive& d, uint8_t* dest, uint64_t offset, uint64_t length) {
    if (d.direct_fd < 0) {
        ssize_t got = pread(d.fd, dest, length, static_cast<off_t>(offset));
        return got;
    }
    uint64_t block = d.logical_block;
    uint64_t start = offset / block * block;
    uint64_t end = (offset + length + block - 1) / block * block;
    void* bounce = nullptr;
    size_t alignment = block < 4096 ? 4096 : static_cast<size_t>(block);
    if (posix_memalign(&bounce, alignment, static_cast<size_t>(end - start)) != 0) {
        errno = ENOMEM;
        return -1;
    }
    ssize_t got = pread(d.direct_fd, bounce, static_cast<size_t>(end - start), static_cast<off_t>(start));
    int saved = errno;
    int64_t delivered = -1;
    if (got >= 0) {
        uint64_t past = static_cast<uint64_t>(got) > offset - start ? static_cast<uint64_t>(got) - (offset - start) : 0;
        delivered = static_cast<int64_t>(past < length ? past : length);
        memcpy(dest, static_cast<uint8_t*>(bounce) + (offset - start), static_cast<size_t>(delivered));
    }
    free(bounce);
    errno = saved;
    return delivered;
}

// The sector size of the medium: bytes 11-12 of its boot sector when they
// hold a power of two from 128 to 512, else 512.
void learn_sector_size(HostDrive& d) {
    uint8_t boot[512] = {};
    d.sector_size = 512;
    if (read_medium(d, boot, 0, sizeof boot) < 13) return;
    uint32_t size = bpb_from_bytes(boot + kBpbOffsetInBootSector).bytes_per_sector;
    if (size == 128 || size == 256 || size == 512) d.sector_size = size;
}

// Opens drive unless it is open, and learns what is known of its medium
// when it was just opened or a prompt came since.  0, or a status with
// the failure text set.
uint16_t open_drive(uint8_t drive) {
    HostDrive& d = g_drives[drive];
    if (d.fd >= 0 && !d.stale) return 0;
    if (d.fd >= 0) {
        d.stale = false;
        learn_sector_size(d);
        learn_medium_size(d);
        return 0;
    }
    d.stale = false;
    snprintf(d.path, sizeof d.path, "%s", drive_path(drive));
    struct stat st{};
    if (stat(d.path, &st) != 0) return fail_errno(d, "cannot open", errno);
    d.block = S_ISBLK(st.st_mode);
    if (!d.block && !S_ISREG(st.st_mode)) {
        return fail_text(d, S_ISDIR(st.st_mode) ? "cannot open: is a directory"
                                                : "cannot open: not a diskette image file or block device",
                         kNoMedium);
    }
    // A block device is claimed exclusively: a mounted diskette is refused
    // (EBUSY) rather than overwritten beneath its file system.
    int exclusive = d.block ? O_EXCL : 0;
    d.read_only = false;
    d.fd = open(d.path, O_RDWR | O_CLOEXEC | exclusive);
    if (d.fd < 0 && permission_refused(errno)) {
        // Reads still work; writes fail like those to a write-protected diskette.
        d.read_only = true;
        d.fd = open(d.path, O_RDONLY | O_CLOEXEC | exclusive);
    }
    if (d.fd < 0) return fail_errno(d, "cannot open", errno);
    if (d.read_only && d.lock_fd >= 0) {
        // Nothing can be written to this file: no lock to hold.
        close(d.lock_fd);
        d.lock_fd = -1;
    }
    if (!d.block && !d.read_only) {
        struct stat opened{};
        if (fstat(d.fd, &opened) != 0) {
            int error = errno;
            close(d.fd);
            d.fd = -1;
            return fail_errno(d, "cannot open", error);
        }
        uint16_t status = lock_image_file(d, opened);
        if (status != 0) return status;
    }
    d.floppy_driver = d.block && (major(st.st_rdev) == kFloppyMajor || floppy_driver_device(d.fd));
    d.logical_block = 512;
    d.direct_fd = -1;
    if (d.block) {
        int size = 0;
        if (ioctl(d.fd, BLKSSZGET, &size) == 0 && size >= 512 && (size & (size - 1)) == 0) {
            d.logical_block = static_cast<uint32_t>(size);
        }
        d.direct_fd = open(d.path, O_RDONLY | O_DIRECT | O_CLOEXEC);
    }
    learn_sector_size(d);
    learn_medium_size(d);
    return 0;
}

// Makes a floppy-driver drive use the run's layout (see
// host_disk_set_geometry) once it is given, and learns the medium's size
// again: the driver sizes the medium by the layout it uses, which it
// guesses at its first read.  Other drives need nothing.  0, or a status
// with the failure text set.
uint16_t keep_floppy_layout(HostDrive& d) {
    if (!d.floppy_driver) return 0;
    if (d.layout_sectors != 0) {
        char why[300];
        int error = floppy_set_geometry(d.fd, d.direct_fd, d.layout_sectors, d.layout_heads,
                                        d.layout_cylinders, why, sizeof why);
        if (error != 0) {
            fail_text(d, why, 0);
            if (error == EINVAL || error == EIO || error == EPERM || error == ENOTTY) return kLayoutRefused;
            return status_for_errno(error);
        }
    }
    learn_medium_size(d);
    return 0;
}

// After a track write to a block device, what was written must be on the
// medium and no buffer may answer the read-back in its place: the floppy
// driver keeps the last track in a buffer of its own (FDFLUSH drops it),
// and BLKFLSBUF drops the page cache where it is permitted.
int flush_block_device(const HostDrive& d) {
    if (fsync(d.fd) != 0) return -1;
    if (d.floppy_driver && ioctl(d.fd, FDFLUSH) != 0) return -1;
    ioctl(d.fd, BLKFLSBUF);  // needs privileges; O_DIRECT reads do without it
    return 0;
}

uint16_t transfer(bool is_write, uint8_t drive, const TransferPacket* packet) {
    if (drive > 1) {
        return drive_failed_no_such(drive, kNoMedium);
    }
    uint16_t status = open_drive(drive);
    if (status != 0) return status;
    HostDrive& d = g_drives[drive];
    uint64_t offset = uint64_t{packet->start_sector} * d.sector_size;
    uint64_t length = uint64_t{packet->sector_count} * d.sector_size;

    status = keep_floppy_layout(d);
    if (status != 0) {
        close_drive(d);
        return status;
    }
    if (d.size < 0) {
        status = fail_errno(d, "cannot learn the size of the medium", d.size_errno);
    } else if (offset + length > static_cast<uint64_t>(d.size)) {
        status = drive_failed_beyond_end(drive_of(d), d.path, length, offset, static_cast<uint64_t>(d.size), kNotFound);
    } else if (is_write && d.read_only) {
        status = fail_text(d, "opened for reading only: writing refused", kWriteProtected);
    } else if (is_write) {
        if (d.write_failed) {
            // A failed write can leave a write-back error behind (its pages,
            // written back when the drive was closed, lost), and Linux
            // reports it to every file description opened before anyone saw
            // it, this one too.  It is taken here, so that the flush of this
            // write, the retry, reports this write alone.
            fsync(d.fd);
            d.write_failed = false;
        }
        ssize_t put = pwrite(d.fd, packet->buffer, length, static_cast<off_t>(offset));
        if (put < 0) {
            status = fail_errno(d, "write", errno);
        } else if (static_cast<uint64_t>(put) != length) {
            status = fail_text(d, "short write", kNotFound);
        } else if (d.block && flush_block_device(d) != 0) {
            status = fail_errno(d, "flush after write", errno);
        }
    } else {
        int64_t got = read_medium(d, packet->buffer, offset, length);
        if (got < 0) {
            status = fail_errno(d, "read", errno);
        } else if (static_cast<uint64_t>(got) != length) {
            status = fail_text(d, "short read", kNotFound);
        }
    }
    if (status != 0) {
        // The drive is opened again, and a floppy driver given the layout
        // again, by the next transfer: the diskette may have been changed.
        if (is_write) d.write_failed = true;
        close_drive(d);
    }
    return status;
}

}  // namespace

int host_drive_count() {
    if (g_drive_count < 0) g_drive_count = drive_present(1) ? 2 : drive_present(0) ? 1 : 0;
    return g_drive_count;
}

void host_disk_changed(uint8_t drive) {
    if (drive > 1) return;
    g_drive_count = -1;
    HostDrive& d = g_drives[drive];
    if (d.fd >= 0 && !d.block) {
        // What was written must not wait for the end of the run to reach
        // the file: the drive is not open then.
        if (fsync(d.fd) != 0 && d.sync_errno == 0) d.sync_errno = errno;
        close_drive(d);
    } else {
        d.stale = true;
    }
}

int host_disk_capacity(uint8_t drive, uint64_t* bytes) {
    if (drive > 1) return -1;
    if (open_drive(drive) != 0) return -1;
    HostDrive& d = g_drives[drive];
    // The floppy driver reports the size of the layout it uses: 4,096 bytes
    // before its first read, then that of its guess.  Only the layout given
    // by host_disk_set_geometry says what the diskette holds.
    if (d.floppy_driver) {
        if (d.layout_sectors == 0) return 1;
        if (keep_floppy_layout(d) != 0) return -1;
    }
    if (d.size < 0) {
        fail_errno(d, "cannot learn the size of the medium", d.size_errno);
        return -1;
    }
    *bytes = static_cast<uint64_t>(d.size);
    return 0;
}

uint16_t host_absolute_read(uint8_t drive, const TransferPacket* packet) {
    return transfer(false, drive, packet);
}

uint16_t host_absolute_write(uint8_t drive, const TransferPacket* packet) {
    return transfer(true, drive, packet);
}

uint16_t host_disk_flush(uint8_t drive) {
    if (drive > 1) return kNoMedium;
    HostDrive& d = g_drives[drive];
    // A flush that failed when the image file was closed at a prompt.
    int error = d.sync_errno;
    d.sync_errno = 0;
    if (d.fd >= 0) {
        if (fsync(d.fd) != 0) {
            if (error == 0) error = errno;
        } else if (d.floppy_driver && ioctl(d.fd, FDFLUSH) != 0) {
            if (error == 0) error = errno;
        }
    }
    if (error != 0) {
        release_drive(d);
        return fail_errno(d, "flush", error);
    }
    // What was written went to the file the drive opened; should another
    // file have taken its path meanwhile (renamed over it, or the file
    // removed), the diskette at the path is not the one written.
    struct stat st{};
    const bool replaced = !d.block && d.identity_known && !(stat(d.path, &st) == 0 && same_file(st, d));
    release_drive(d);
    if (replaced) {
        return fail_text(d, "the path no longer names the file written: it was replaced or removed during the run",
                         kDiskFileReplaced);
    }
    return 0;
}

uint16_t host_disk_set_geometry(uint8_t drive, uint16_t sectors_per_track, uint16_t heads,
                                uint16_t cylinders) {
    if (drive > 1) return kNoMedium;
    uint16_t status = open_drive(drive);
    if (status != 0) return status;
    HostDrive& d = g_drives[drive];
    d.layout_sectors = sectors_per_track;
    d.layout_heads = heads;
    d.layout_cylinders = cylinders;
    status = keep_floppy_layout(d);
    if (status != 0) close_drive(d);
    return status;
}

const char* host_disk_notice() { return drive_take_notice(); }

const char* host_disk_last_error() { return drive_failure_text(); }

bool host_drive_usable(uint8_t drive, char* reason, size_t cap) {
    if (drive > 1) {
        drive_no_such_text(reason, cap, drive);
        return false;
    }
    const char* path = drive_path(drive);
    const char* what = nullptr;
    struct stat st{};
    if (stat(path, &st) != 0) {
        what = strerror(errno);
    } else if (S_ISDIR(st.st_mode)) {
        what = "is a directory";
    } else if (!S_ISREG(st.st_mode) && !S_ISBLK(st.st_mode)) {
        what = "not a diskette image file or block device";
    } else if (access(path, R_OK | W_OK) != 0) {
        what = strerror(errno);
    }
    if (what == nullptr) return true;
    drive_unusable_text(reason, cap, drive, path, what, "block device");
    return false;
}
