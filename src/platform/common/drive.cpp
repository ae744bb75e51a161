// The drive policy, once for every host: platform.h's diskette drive calls
// over the small calls of drive_host.h.
//
// A drive is opened at its first transfer and stays open between
// transfers, so that a device stays claimed for the whole run; it is
// closed after a failed transfer (the medium may be gone or changed, the
// next transfer opens it again) and by host_disk_flush at the end of the
// run.  An image file holds the write lock from its first open to that
// flush: while the drive is closed at a prompt, the handle kept for the
// lock alone holds it, so that no second run and no tool replacing the
// file can come in between; the file found at the path after the prompt is
// the diskette now in the drive, and the lock moves to it.  What is known
// of a drive (the medium's sector size, from its boot sector, and its size)
// is learned when it is opened and again after each prompt for its
// diskette, never per transfer (but for a drive that guesses the layout,
// as the floppy driver does, and the size with it).
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "platform/common/drive_failure.h"
#include "platform/common/drive_host.h"
#include "platform/common/reasons.h"
#include "platform/common/transfer_watch.h"
#include "platform/platform.h"

namespace {

struct Drive {
    bool open;
    DriveFacts facts;
    char path[kPathMax];
    uint32_t sector_size;  // of the medium, from its boot sector
    // The layout the run writes (host_disk_set_geometry), 0 until given;
    // kept across closes, since a reopened floppy drive has forgotten it.
    uint16_t layout_sectors;
    uint16_t layout_heads;
    uint16_t layout_cylinders;
    int64_t size;           // of the medium in bytes, -1 when it could not be learned
    DriveError size_error;  // why not, when size is -1
    bool stale;             // a prompt for its diskette came since the facts were learned
    bool write_failed;      // the last write failed: the next one first settles what it left to report
    bool sync_failed;       // the sync of an image file closed at a prompt failed; told by host_disk_flush
    DriveError sync_error;
    bool lock_kept;         // an image file's write lock is held across a close
    bool identity_known;    // the image file last opened, to tell at the end whether its path still names it
    DriveIdentity identity;
    bool was_device;        // opened as a device before in this run: a path gone since is a drive removed
    bool unlocked_told;     // the user was told that the file system keeps no locks
};

Drive g_drives[2];
int g_drive_count = -1;  // the number of drives once learned, -1 until then

// The aligned buffer of direct transfers, grown as needed and kept.
uint8_t* g_bounce = nullptr;
size_t g_bounce_size = 0;
size_t g_bounce_alignment = 0;

uint8_t drive_of(const Drive& d) { return &d == &g_drives[0] ? 0 : 1; }

const char* drive_path(uint8_t drive) { return drive_host_path(drive, drive_named_path(drive)); }

bool drive_present(uint8_t drive) { return drive_named_path(drive) != nullptr || drive_host_default_present(drive); }

DriveStatus status_of(DriveCause cause) {
    switch (cause) {
        case DriveCause::kNone:
            return kDriveOk;
        case DriveCause::kWriteProtected:
            return kDriveWriteProtected;
        case DriveCause::kBeyondEnd:
            return kDriveSectorNotFound;
        case DriveCause::kNoDiskette:
        case DriveCause::kRemoved:
        case DriveCause::kMissing:
        case DriveCause::kBusy:
            return kDriveNoMedium;
        case DriveCause::kOther:
            break;
    }
    return kDriveFault;
}

// The failure names the drive and its path, e.g. "drive A: (/dev/sdz):
// cannot open: No such file or directory"; what is the policy's word for
// what failed, unless the host said more.
uint16_t fail(const Drive& d, const Reason& what, const DriveError& e) {
    const uint16_t status = drive_result(status_of(e.cause));
    if (e.cause == DriveCause::kNoDiskette) return drive_failed_no_diskette(drive_of(d), d.path, status);
    if (e.cause == DriveCause::kRemoved) return drive_failed_removed(drive_of(d), d.path, status);
    return drive_failed(drive_of(d), d.path, reason_given(e.what) ? e.what : what, e.reason, status);
}

uint16_t fail(const Drive& d, MessageId what, const DriveError& e) { return fail(d, reason_of(what), e); }

uint16_t fail_text(const Drive& d, MessageId what, DriveStatus status) {
    return drive_failed(drive_of(d), d.path, what, drive_result(status));
}

// Closes the drive.  An image file's lock stays, held by the handle kept
// for it, until release_drive.
void close_drive(Drive& d) {
    if (!d.open) return;
    const bool keep = !d.facts.device && !d.facts.read_only && !d.lock_kept;
    drive_host_close(drive_of(d), keep);
    if (keep) d.lock_kept = true;
    d.open = false;
}

// Closes the drive and gives up an image file's lock: the end of the run.
void release_drive(Drive& d) {
    close_drive(d);
    if (d.lock_kept) drive_host_drop_lock(drive_of(d));
    d.lock_kept = false;
}

uint8_t* bounce_for(size_t size, size_t block) {
    const size_t alignment = block < 4096 ? 4096 : block;
    if (size <= g_bounce_size && alignment <= g_bounce_alignment) return g_bounce;
    if (g_bounce != nullptr) ::operator delete(g_bounce, std::align_val_t(g_bounce_alignment));
    g_bounce = static_cast<uint8_t*>(::operator new(size, std::align_val_t(alignment), std::nothrow));
    g_bounce_size = g_bounce != nullptr ? size : 0;
    g_bounce_alignment = g_bounce != nullptr ? alignment : 0;
    return g_bounce;
}

// The whole blocks of a direct transfer around length bytes at offset:
// [start, end), moved through the aligned buffer.
struct Span {
    uint64_t start;
    uint64_t end;
    uint8_t* bounce;  // null when there was no memory for it (*e then says so)
};

Span span_of(const Drive& d, uint64_t offset, uint64_t length, DriveError* e) {
    const uint64_t block = d.facts.direct_block;
    Span span{offset / block * block, (offset + length + block - 1) / block * block, nullptr};
    span.bounce = bounce_for(static_cast<size_t>(span.end - span.start), static_cast<size_t>(block));
    if (span.bounce == nullptr) drive_error(e, DriveCause::kOther, kNoReason, errno_reason(ENOMEM));
    return span;
}

// Of moved bytes from span.start, how many of the length at offset.
uint64_t within(const Span& span, uint64_t moved, uint64_t offset, uint64_t length) {
    const uint64_t past = moved > offset - span.start ? moved - (offset - span.start) : 0;
    return past < length ? past : length;
}

// Reads length bytes at offset from the medium.  A drive of direct
// transfers is read through the aligned buffer, in whole blocks.  Returns
// the count read, or -1 with *e set.
int64_t read_medium(const Drive& d, uint8_t* dest, uint64_t offset, uint64_t length, DriveError* e) {
    const uint8_t drive = drive_of(d);
    uint64_t moved = 0;
    if (d.facts.direct_block <= 1)
        return drive_host_read(drive, dest, offset, length, &moved, e) ? static_cast<int64_t>(moved) : -1;
    const Span span = span_of(d, offset, length, e);
    if (span.bounce == nullptr || !drive_host_read(drive, span.bounce, span.start, span.end - span.start, &moved, e))
        return -1;
    const uint64_t delivered = within(span, moved, offset, length);
    memcpy(dest, span.bounce + (offset - span.start), static_cast<size_t>(delivered));
    return static_cast<int64_t>(delivered);
}

// Writes length bytes at offset.  A drive of direct transfers is written
// in whole blocks, straight to the medium, so that no track is written
// through a cache block it shares with the next one (a bad sector there
// then fails its own write, not this one): the parts of the first and last
// block outside the range are read from the medium first, and a read that
// fails is told as such (*what).  Returns the count written, or -1 with *e
// set.
int64_t write_medium(const Drive& d, const uint8_t* src, uint64_t offset, uint64_t length, DriveError* e,
                     Reason* what) {
    const uint8_t drive = drive_of(d);
    uint64_t moved = 0;
    reason_make(what, MSG_WHAT_WRITE);
    const uint64_t block = d.facts.direct_block;
    if (block <= 1) return drive_host_write(drive, src, offset, length, &moved, e) ? static_cast<int64_t>(moved) : -1;
    const Span span = span_of(d, offset, length, e);
    if (span.bounce == nullptr) return -1;
    // The edges: before the range in its first block, after it in its last.
    const uint64_t edges[2][2] = {{span.start, offset}, {offset + length, span.end}};
    for (const auto& edge : edges) {
        if (edge[0] == edge[1]) continue;
        const uint64_t from = edge[0] / block * block;
        if (drive_host_read(drive, span.bounce + (from - span.start), from, block, &moved, e) && moved == block)
            continue;
        if (e->cause == DriveCause::kNone)
            drive_error(e, DriveCause::kBeyondEnd, kNoReason, reason_of(MSG_WHAT_SHORT_READ));
        reason_make(what, MSG_DRIVE_SHARES_BLOCK, {edge[0] / d.sector_size, (edge[1] - 1) / d.sector_size, block});
        return -1;
    }
    memcpy(span.bounce + (offset - span.start), src, static_cast<size_t>(length));
    if (!drive_host_write(drive, span.bounce, span.start, span.end - span.start, &moved, e)) return -1;
    return static_cast<int64_t>(within(span, moved, offset, length));
}

// Learns the medium's size afresh (-1 with size_error set when the host
// cannot tell it); boot_bytes is what the boot sector says, 0 if nothing.
void learn_size(Drive& d, uint64_t boot_bytes) {
    uint64_t size = 0;
    d.size_error = DriveError{};
    d.size = drive_host_size(drive_of(d), boot_bytes, &size, &d.size_error) ? static_cast<int64_t>(size) : -1;
}

// Learns the medium's sector size (bytes 11-12 of its boot sector when
// they hold 128, 256 or 512, else 512) and its size.
void learn_medium(Drive& d) {
    uint8_t boot[512] = {};
    DriveError e{};
    d.sector_size = 512;
    uint64_t boot_bytes = 0;
    if (read_medium(d, boot, 0, sizeof boot, &e) >= 13) {
        const Bpb bpb = bpb_from_bytes(boot + kBpbOffsetInBootSector);
        if (bpb.bytes_per_sector == 128 || bpb.bytes_per_sector == 256 || bpb.bytes_per_sector == 512)
            d.sector_size = bpb.bytes_per_sector;
        boot_bytes = uint64_t{bpb.total_sectors} * d.sector_size;
    }
    learn_size(d, boot_bytes);
}

bool same_identity(const DriveIdentity& a, const DriveIdentity& b) { return a.volume == b.volume && a.file == b.file; }

// The failure of opening a drive's path, by its cause: a device that was
// there before and is missing now has been removed.
uint16_t fail_open(const Drive& d, DriveError e) {
    if (e.cause == DriveCause::kMissing && d.was_device && !reason_given(e.what)) e.cause = DriveCause::kRemoved;
    return fail(d, MSG_WHAT_CANNOT_OPEN, e);
}

// Takes the write lock of the image file just opened, unless the lock kept
// across a prompt is on that same file, which then serves as the drive's
// again.  0, or a status with the failure text set (the drive closed
// again).
uint16_t lock_image_file(Drive& d, bool known, const DriveIdentity& id) {
    const uint8_t drive = drive_of(d);
    if (d.lock_kept && known && d.identity_known && same_identity(id, d.identity)) {
        drive_host_resume_lock(drive);
        d.lock_kept = false;
        return 0;
    }
    DriveError e{};
    int taken = drive_host_lock(drive, &e);
    if (taken == kDriveNoLocks) {
        // Used unlocked, which the user is told once.
        if (!d.unlocked_told) drive_notice(drive, d.path, e.what);
        d.unlocked_told = true;
        taken = 0;
    }
    if (taken != 0) {
        drive_host_close(drive, false);
        d.open = false;
        if (taken == 1) return fail_text(d, shared_reason(SharedCause::kInUse), kDriveNoMedium);
        return fail(d, MSG_WHAT_CANNOT_LOCK, e);
    }
    // Another file is at the path now (a diskette changed at a prompt):
    // the lock of the one before is of no use any more.
    if (d.lock_kept) drive_host_drop_lock(drive);
    d.lock_kept = false;
    return 0;
}

// Opens drive unless it is open, and learns what is known of its medium
// when it was just opened or a prompt came since.  0, or a status with the
// failure text set.
uint16_t open_drive(uint8_t drive) {
    Drive& d = g_drives[drive];
    if (d.open && !d.stale) return 0;
    if (d.open) {
        d.stale = false;
        learn_medium(d);
        return 0;
    }
    d.stale = false;
    snprintf(d.path, sizeof d.path, "%s", drive_path(drive));
    DriveFacts facts{};
    DriveError e{};
    // A drive given to be read only is never opened for writing.
    if (drive_read_only(drive)) {
        if (!drive_host_open(drive, d.path, false, &facts, &e)) return fail_open(d, e);
    } else if (!drive_host_open(drive, d.path, true, &facts, &e)) {
        // Reads still work; writes fail like those to a write-protected diskette.
        if (e.cause != DriveCause::kWriteProtected) return fail_open(d, e);
        e = DriveError{};
        if (!drive_host_open(drive, d.path, false, &facts, &e)) return fail_open(d, e);
    }
    d.open = true;
    d.facts = facts;
    if (facts.read_only && d.lock_kept) {
        // Nothing can be written to this file: no lock to hold.
        drive_host_drop_lock(drive);
        d.lock_kept = false;
    }
    if (!facts.device) {
        DriveIdentity id{};
        const bool known = drive_host_identity(drive, &id);
        if (!facts.read_only) {
            const uint16_t status = lock_image_file(d, known, id);
            if (status != 0) return status;
        }
        d.identity_known = known;
        d.identity = id;
    } else {
        d.was_device = true;
    }
    learn_medium(d);
    return 0;
}

// Gives the drive the run's layout (layout_sectors, layout_heads,
// layout_cylinders).  True when the drive took it; else false with *status
// kDriveLayoutRefused when the drive cannot use it, or the status of the
// failure, and the failure text set.
bool give_layout(Drive& d, uint16_t* status) {
    DriveError e{};
    const int kept = drive_host_keep_layout(drive_of(d), d.layout_sectors, d.layout_heads, d.layout_cylinders, &e);
    if (kept == 1) {
        fail(d, kNoReason, e);
        *status = drive_result(kDriveLayoutRefused);
        return false;
    }
    if (kept < 0) {
        *status = fail(d, kNoReason, e);
        return false;
    }
    return true;
}

// Makes a drive that guesses the layout (the floppy driver) use the run's
// layout once it is given, and learns the medium's size again, since such
// a drive sizes the medium by the layout it uses.  0, or a
// status with the failure text set.
uint16_t keep_layout(Drive& d) {
    if (!d.facts.layout_guessed) return 0;
    uint16_t status = 0;
    if (d.layout_sectors != 0 && !give_layout(d, &status)) return status;
    learn_size(d, 0);
    return 0;
}

uint16_t transfer_now(bool is_write, uint8_t drive, const TransferPacket* packet) {
    uint16_t status = open_drive(drive);
    if (status != 0) return status;
    Drive& d = g_drives[drive];
    const uint64_t offset = uint64_t{packet->start_sector} * d.sector_size;
    const uint64_t length = uint64_t{packet->sector_count} * d.sector_size;

    status = keep_layout(d);
    if (status != 0) {
        close_drive(d);
        return status;
    }
    DriveError e{};
    if (d.size < 0) {
        status = fail(d, MSG_DRIVE_CANNOT_LEARN_SIZE, d.size_error);
    } else if (offset + length > static_cast<uint64_t>(d.size)) {
        status = drive_failed_beyond_end(drive, d.path, length, offset, static_cast<uint64_t>(d.size),
                                         drive_result(kDriveSectorNotFound));
    } else if (is_write && d.facts.read_only) {
        status = fail_text(d, MSG_DRIVE_READ_ONLY, kDriveWriteProtected);
    } else if (is_write) {
        if (d.write_failed) {
            drive_host_settle(drive);
            d.write_failed = false;
        }
        Reason what;
        const int64_t put = write_medium(d, packet->buffer, offset, length, &e, &what);
        if (put < 0) {
            status = fail(d, what, e);
        } else if (static_cast<uint64_t>(put) != length) {
            status = fail_text(d, MSG_WHAT_SHORT_WRITE, kDriveSectorNotFound);
        } else if (d.facts.device && !drive_host_sync(drive, &e)) {
            status = fail(d, MSG_WHAT_FLUSH_AFTER_WRITE, e);
        }
    } else {
        const int64_t got = read_medium(d, packet->buffer, offset, length, &e);
        if (got < 0) {
            status = fail(d, MSG_WHAT_READ, e);
        } else if (static_cast<uint64_t>(got) != length) {
            status = fail_text(d, MSG_WHAT_SHORT_READ, kDriveSectorNotFound);
        }
    }
    if (status != 0) {
        // An unplugged drive shows as a full device or a transfer cut short.
        if (d.facts.device && drive_host_gone(drive)) {
            status = drive_failed_removed(drive, d.path, drive_result(kDriveNoMedium));
        }
        // The drive is opened again, and a floppy driver given the layout
        // again, by the next transfer: the diskette may have been changed.
        if (is_write) d.write_failed = true;
        close_drive(d);
    }
    return status;
}

uint16_t transfer(bool is_write, uint8_t drive, const TransferPacket* packet) {
    if (drive > 1) return drive_failed_no_such(drive, drive_result(kDriveNoMedium));
    transfer_watch_begin(drive, drive_path(drive), drive_path_given(drive));
    const uint16_t status = transfer_now(is_write, drive, packet);
    transfer_watch_end();
    return status;
}

uint16_t flush_now(uint8_t drive) {
    Drive& d = g_drives[drive];
    // A sync that failed when the image file was closed at a prompt.
    bool failed = d.sync_failed;
    DriveError e = d.sync_error;
    d.sync_failed = false;
    if (d.open) {
        DriveError now{};
        if (!drive_host_sync(drive, &now) && !failed) {
            failed = true;
            e = now;
        }
    }
    if (failed) {
        release_drive(d);
        return fail(d, MSG_WHAT_FLUSH, e);
    }
    // What was written went to the file the drive opened; should another
    // file have taken its path meanwhile (renamed over it, or the file
    // removed), the diskette at the path is not the one written.
    DriveIdentity now{};
    const bool replaced = !d.facts.device && d.identity_known &&
                          !(drive_host_path_identity(d.path, &now) && same_identity(now, d.identity));
    release_drive(d);
    if (replaced) {
        return drive_failed(drive, d.path, MSG_DRIVE_REPLACED, kDiskFileReplaced);
    }
    return 0;
}

}  // namespace

bool drive_error(DriveError* e, DriveCause cause, const Reason& what, const Reason& reason) {
    e->cause = cause;
    if (&what != &e->what) memcpy(&e->what, &what, sizeof what);
    if (&reason != &e->reason) memcpy(&e->reason, &reason, sizeof reason);
    return false;
}

int host_drive_count() {
    if (g_drive_count < 0) g_drive_count = drive_present(1) ? 2 : drive_present(0) ? 1 : 0;
    return g_drive_count;
}

void host_disk_changed(uint8_t drive) {
    if (drive > 1) return;
    g_drive_count = -1;
    Drive& d = g_drives[drive];
    if (d.open && !d.facts.device) {
        // What was written must not wait for the end of the run to reach
        // the file: the drive is not open then.
        DriveError e{};
        if (!drive_host_sync(drive, &e) && !d.sync_failed) {
            d.sync_failed = true;
            d.sync_error = e;
        }
        close_drive(d);
    } else {
        d.stale = true;
    }
}

int host_disk_capacity(uint8_t drive, uint64_t* bytes) {
    if (drive > 1) return -1;
    if (open_drive(drive) != 0) return -1;
    Drive& d = g_drives[drive];
    // A drive that guesses the layout reports the size of the layout it
    // uses (the floppy driver: 4,096 bytes before its first read, then
    // that of its guess); only the layout given by host_disk_set_geometry
    // says what the diskette holds.
    if (d.facts.layout_guessed) {
        if (d.layout_sectors == 0) return 1;
        if (keep_layout(d) != 0) return -1;
    }
    if (d.size < 0) {
        fail(d, MSG_DRIVE_CANNOT_LEARN_SIZE, d.size_error);
        return -1;
    }
    *bytes = static_cast<uint64_t>(d.size);
    return 0;
}

uint16_t host_absolute_read(uint8_t drive, const TransferPacket* packet) { return transfer(false, drive, packet); }

uint16_t host_absolute_write(uint8_t drive, const TransferPacket* packet) { return transfer(true, drive, packet); }

uint16_t host_disk_flush(uint8_t drive) {
    if (drive > 1) return drive_result(kDriveNoMedium);
    transfer_watch_begin(drive, drive_path(drive), drive_path_given(drive));
    const uint16_t status = flush_now(drive);
    transfer_watch_end();
    return status;
}

void host_disk_use_path(uint8_t drive, const char* path, bool read_only) {
    if (drive > 1) return;
    // What was known of the drive was of the path it had.
    release_drive(g_drives[drive]);
    g_drives[drive] = Drive{};
    drive_give_path(drive, path, read_only);
    g_drive_count = -1;
}

uint16_t host_disk_set_geometry(uint8_t drive, uint16_t sectors_per_track, uint16_t heads, uint16_t cylinders) {
    if (drive > 1) return drive_result(kDriveNoMedium);
    uint16_t status = open_drive(drive);
    if (status != 0) return status;
    Drive& d = g_drives[drive];
    d.layout_sectors = sectors_per_track;
    d.layout_heads = heads;
    d.layout_cylinders = cylinders;
    if (d.facts.layout_guessed) {
        status = keep_layout(d);
    } else {
        // A drive that tells its own layout (Windows' floppy driver) numbers
        // sectors through it: another cannot be written through it.
        give_layout(d, &status);
    }
    if (status != 0) close_drive(d);
    return status;
}

const Reason& host_disk_last_error() { return drive_failure(); }

const Reason* host_disk_notice() { return drive_take_notice(); }

void host_disk_watch(const char* program, const char* no_answer, const char* no_answer_by_path) {
    transfer_watch_set_line(program, no_answer, no_answer_by_path);
}

bool host_drive_usable(uint8_t drive, Reason* reason) {
    if (drive > 1) {
        drive_no_such(reason, drive);
        return false;
    }
    const char* path = drive_path(drive);
    Reason what;
    if (drive_host_path_usable(path, &what)) return true;
    drive_unusable(reason, drive, path, what, drive_host_device_word());
    return false;
}
