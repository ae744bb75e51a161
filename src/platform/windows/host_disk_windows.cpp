// Diskette drives on a Windows host.  A: is the machine's own drive A:
// (\\.\A:), B: its drive B:; DISKREGEN_DRIVE_A and DISKREGEN_DRIVE_B name a
// diskette image file or another device (\\.\E:, \\.\PhysicalDrive2)
// instead.
//
// A device is opened unbuffered and written through, so that every write
// reaches the medium and the read-back reads the medium, not a cache; its
// transfers go through a sector-aligned buffer of its own.  Before the first
// write its volume is locked (a volume in use is refused, nothing written)
// and dismounted, so that no file system writes over what the run writes;
// closing the handle, on every way out, unlocks it.  An image file holds
// the write lock from its first open to the final flush: while a prompt
// has the file closed, a handle kept for the lock alone holds it, and the
// next open takes the lock on the file found then.
//
// What is known of a drive is learned when it is opened and again after
// each prompt for its diskette; an image file is closed at such a prompt,
// so that the file found at its path afterwards is the diskette in the
// drive.
#include <windows.h>
#include <winioctl.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/common/drive_failure.h"
#include "platform/platform.h"
#include "platform/windows/windows_support.h"

namespace {

// Device status bytes, as the high byte of a transfer's result.
constexpr uint16_t kWriteProtected = 0x0300;
constexpr uint16_t kNotFound = 0x0400;  // beyond the end of the medium, or short
constexpr uint16_t kNoMedium = 0x8000;
constexpr uint16_t kOtherFault = 0x2000;
constexpr uint16_t kLayoutRefused = 0x0C00;  // the drive cannot take the diskette's layout

struct HostDrive {
    HANDLE h;        // INVALID_HANDLE_VALUE while closed
    bool device;     // a device (\\.\...), not an image file
    bool read_only;
    bool volume_locked;
    bool geometry_known;      // the device answered IOCTL_DISK_GET_DRIVE_GEOMETRY_EX
    DISK_GEOMETRY geometry;   // its answer
    uint32_t sector_size;     // of the medium, from its boot sector
    uint32_t device_sector;   // of the device, for unbuffered transfers
    int64_t size;             // of the medium in bytes, -1 when it could not be learned
    DWORD size_error;         // why not, when size is -1
    bool stale;               // a prompt for its diskette came since the facts were learned
    DWORD sync_error;         // the flush of an image file closed at a prompt failed; told by host_disk_flush
    HANDLE lock_h;            // image files: the handle that holds the write lock while h is closed
    bool identity_known;      // image files: the file written, by the file system's identity
    DWORD volume;
    DWORD index_high;
    DWORD index_low;
    char path[kPathMax];
};

HostDrive g_drives[2] = {
    {INVALID_HANDLE_VALUE, false, false, false, false, {}, 512, 512, -1, 0, false, 0, INVALID_HANDLE_VALUE, false, 0, 0, 0, {}},
    {INVALID_HANDLE_VALUE, false, false, false, false, {}, 512, 512, -1, 0, false, 0, INVALID_HANDLE_VALUE, false, 0, 0, 0, {}}};
int g_drive_count = -1;  // the number of drives once learned, -1 until then

// The sector-aligned buffer of unbuffered transfers, grown as needed.
uint8_t* g_bounce = nullptr;
size_t g_bounce_size = 0;

const char* drive_path(uint8_t drive) {
    const char* named = drive_named_path(drive);
    if (named != nullptr) return named;
    return drive == 0 ? "\\\\.\\A:" : "\\\\.\\B:";
}

bool is_device_path(const char* path) { return strncmp(path, "\\\\.\\", 4) == 0; }

bool drive_present(uint8_t drive) {
    if (drive_named_path(drive) != nullptr) return true;
    // A drive letter that names a device at all, medium or none.
    wchar_t name[3] = {static_cast<wchar_t>(L'A' + drive), L':', L'\0'};
    wchar_t target[512];
    return QueryDosDeviceW(name, target, 512) != 0;
}

uint16_t status_for_error(DWORD error) {
    switch (error) {
        case ERROR_WRITE_PROTECT:
        case ERROR_ACCESS_DENIED:
            return kWriteProtected;
        case ERROR_SECTOR_NOT_FOUND:
        case ERROR_HANDLE_EOF:
            return kNotFound;
        case ERROR_NOT_READY:
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_NO_MEDIA_IN_DRIVE:
            return kNoMedium;
        default:
            return kOtherFault;
    }
}

// The failure's text names the drive and its path, e.g.
// "drive A: (\\.\A:): cannot open: The device is not ready".
uint8_t drive_of(const HostDrive& d) { return &d == &g_drives[0] ? 0 : 1; }

uint16_t fail_error(const HostDrive& d, const char* what, DWORD error) {
    return drive_failed(drive_of(d), d.path, what, windows_reason(error).c_str(), status_for_error(error));
}

uint16_t fail_text(const HostDrive& d, const char* text, uint16_t status) {
    return drive_failed(drive_of(d), d.path, text, nullptr, status);
}

// Closes the drive.  An image file's lock stays, held by the handle kept
// for it, until release_drive.
void close_drive(HostDrive& d) {
    if (d.h == INVALID_HANDLE_VALUE) return;
    DWORD unused = 0;
    if (d.volume_locked) DeviceIoControl(d.h, FSCTL_UNLOCK_VOLUME, nullptr, 0, nullptr, 0, &unused, nullptr);
    if (!d.device && !d.read_only && d.lock_h == INVALID_HANDLE_VALUE)
        d.lock_h = d.h;
    else
        CloseHandle(d.h);
    d.h = INVALID_HANDLE_VALUE;
    d.volume_locked = false;
}

// Closes the drive and gives up an image file's lock: the end of the run.
void release_drive(HostDrive& d) {
    close_drive(d);
    if (d.lock_h != INVALID_HANDLE_VALUE) CloseHandle(d.lock_h);
    d.lock_h = INVALID_HANDLE_VALUE;
    d.identity_known = false;
}

bool file_identity(HANDLE h, BY_HANDLE_FILE_INFORMATION* info) { return GetFileInformationByHandle(h, info) != 0; }

bool same_file(const BY_HANDLE_FILE_INFORMATION& info, const HostDrive& d) {
    return d.identity_known && info.dwVolumeSerialNumber == d.volume && info.nFileIndexHigh == d.index_high &&
           info.nFileIndexLow == d.index_low;
}

// Takes the write lock on the image file just opened on d.h, unless the
// handle kept for the lock is on that same file, which then serves as the
// drive again.  0, or a status with the failure text set.
uint16_t lock_image_file(HostDrive& d) {
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = file_identity(d.h, &info);
    if (d.lock_h != INVALID_HANDLE_VALUE && known && same_file(info, d)) {
        CloseHandle(d.h);
        d.h = d.lock_h;
        d.lock_h = INVALID_HANDLE_VALUE;
        return 0;
    }
    int r = lock_whole_file(d.h);
    if (r != 0) {
        DWORD error = GetLastError();
        CloseHandle(d.h);
        d.h = INVALID_HANDLE_VALUE;
        if (r == 1) return fail_text(d, "cannot open: in use by another process", kNoMedium);
        return fail_error(d, "cannot lock", error);
    }
    // The file at the path now is the diskette: the lock of the one before
    // is of no use any more.
    if (d.lock_h != INVALID_HANDLE_VALUE) CloseHandle(d.lock_h);
    d.lock_h = INVALID_HANDLE_VALUE;
    d.identity_known = known;
    d.volume = info.dwVolumeSerialNumber;
    d.index_high = info.nFileIndexHigh;
    d.index_low = info.nFileIndexLow;
    return 0;
}

bool ensure_bounce(size_t size) {
    if (size <= g_bounce_size) return true;
    if (g_bounce != nullptr) VirtualFree(g_bounce, 0, MEM_RELEASE);
    // Page-aligned, and so aligned to any sector size.
    g_bounce = static_cast<uint8_t*>(VirtualAlloc(nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    g_bounce_size = g_bounce != nullptr ? size : 0;
    return g_bounce != nullptr;
}

// Moves length bytes at offset between the medium and buf.  A device's
// transfer is widened to its sectors through the aligned buffer; a write
// must cover whole device sectors.  Returns the count moved, -1 with the
// error in *error.
int64_t move_bytes(const HostDrive& d, bool is_write, uint8_t* buf, uint64_t offset, uint64_t length, DWORD* error) {
    uint64_t block = d.device ? d.device_sector : 1;
    uint64_t start = offset / block * block;
    uint64_t end = (offset + length + block - 1) / block * block;
    uint8_t* io = buf;
    if (d.device) {
        if (is_write && (start != offset || end != offset + length)) {
            *error = ERROR_INVALID_PARAMETER;
            return -1;
        }
        if (!ensure_bounce(static_cast<size_t>(end - start))) {
            *error = ERROR_NOT_ENOUGH_MEMORY;
            return -1;
        }
        io = g_bounce;
        if (is_write) memcpy(io, buf, static_cast<size_t>(length));
    }
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(start);
    at.OffsetHigh = static_cast<DWORD>(start >> 32);
    DWORD moved = 0;
    BOOL ok = is_write ? WriteFile(d.h, io, static_cast<DWORD>(end - start), &moved, &at)
                       : ReadFile(d.h, io, static_cast<DWORD>(end - start), &moved, &at);
    if (!ok) {
        *error = GetLastError();
        if (*error != ERROR_HANDLE_EOF) return -1;
        moved = 0;
    }
    uint64_t past = moved > offset - start ? moved - (offset - start) : 0;
    uint64_t delivered = past < length ? past : length;
    if (d.device && !is_write) memcpy(buf, io + (offset - start), static_cast<size_t>(delivered));
    return static_cast<int64_t>(delivered);
}

// The sector size of the medium: bytes 11-12 of its boot sector when they
// hold a power of two from 128 to 512, else 512.  The boot sector's total
// sectors go into *boot_bytes (0 when it names none).
void learn_sector_size(HostDrive& d, uint64_t* boot_bytes) {
    uint8_t boot[512] = {};
    DWORD error = 0;
    d.sector_size = 512;
    *boot_bytes = 0;
    if (move_bytes(d, false, boot, 0, sizeof boot, &error) < 13) return;
    Bpb bpb = bpb_from_bytes(boot + kBpbOffsetInBootSector);
    if (bpb.bytes_per_sector == 128 || bpb.bytes_per_sector == 256 || bpb.bytes_per_sector == 512)
        d.sector_size = bpb.bytes_per_sector;
    *boot_bytes = uint64_t{bpb.total_sectors} * d.sector_size;
}

// Learns the size of the medium: from the drive's geometry where it
// answers, else its length, else (a device that tells neither, as wine's
// mapped drives) from the boot sector alone.
void learn_medium_size(HostDrive& d, uint64_t boot_bytes) {
    d.size = -1;
    d.size_error = 0;
    DWORD unused = 0;
    if (d.device) {
        DISK_GEOMETRY_EX geometry{};
        d.geometry_known = DeviceIoControl(d.h, IOCTL_DISK_GET_DRIVE_GEOMETRY_EX, nullptr, 0, &geometry,
                                           sizeof geometry, &unused, nullptr) != 0;
        if (d.geometry_known) {
            d.geometry = geometry.Geometry;
            d.size = geometry.DiskSize.QuadPart;
            if (geometry.Geometry.BytesPerSector >= 512) d.device_sector = geometry.Geometry.BytesPerSector;
            return;
        }
        GET_LENGTH_INFORMATION length{};
        if (DeviceIoControl(d.h, IOCTL_DISK_GET_LENGTH_INFO, nullptr, 0, &length, sizeof length, &unused, nullptr)) {
            d.size = length.Length.QuadPart;
            return;
        }
    }
    LARGE_INTEGER size{};
    if (GetFileSizeEx(d.h, &size) && (size.QuadPart > 0 || !d.device)) {
        d.size = size.QuadPart;
        return;
    }
    d.size_error = GetLastError();
    if (d.device && boot_bytes > 0) d.size = static_cast<int64_t>(boot_bytes);
}

void learn_medium(HostDrive& d) {
    uint64_t boot_bytes = 0;
    // The device's sector size first: the boot sector is read through it.
    if (d.device) learn_medium_size(d, 0);
    learn_sector_size(d, &boot_bytes);
    learn_medium_size(d, boot_bytes);
}

// Opens drive unless it is open, and learns what is known of its medium
// when it was just opened or a prompt came since.  0, or a status with
// the failure text set.
uint16_t open_drive(uint8_t drive) {
    HostDrive& d = g_drives[drive];
    if (d.h != INVALID_HANDLE_VALUE && !d.stale) return 0;
    if (d.h != INVALID_HANDLE_VALUE) {
        d.stale = false;
        learn_medium(d);
        return 0;
    }
    d.stale = false;
    snprintf(d.path, sizeof d.path, "%s", drive_path(drive));
    d.device = is_device_path(d.path);
    d.device_sector = 512;
    d.geometry_known = false;
    std::wstring path = windows_path(d.path);
    const DWORD flags = d.device ? FILE_FLAG_NO_BUFFERING | FILE_FLAG_WRITE_THROUGH : FILE_ATTRIBUTE_NORMAL;
    d.read_only = false;
    d.h = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                      OPEN_EXISTING, flags, nullptr);
    if (d.h == INVALID_HANDLE_VALUE &&
        (GetLastError() == ERROR_ACCESS_DENIED || GetLastError() == ERROR_WRITE_PROTECT)) {
        // Reads still work; writes fail like those to a write-protected diskette.
        d.read_only = true;
        d.h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                          flags, nullptr);
    }
    if (d.h == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        DWORD attributes = GetFileAttributesW(path.c_str());
        if (!d.device && attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
            return fail_text(d, "cannot open: is a directory", kNoMedium);
        return fail_error(d, "cannot open", error);
    }
    if (!d.device) {
        if (GetFileType(d.h) != FILE_TYPE_DISK) {
            CloseHandle(d.h);
            d.h = INVALID_HANDLE_VALUE;
            return fail_text(d, "cannot open: not a diskette image file or device", kNoMedium);
        }
        // The run's write lock on its image file: a second run, or a tool
        // about to replace the file, is refused while this one holds it.
        if (!d.read_only) {
            uint16_t status = lock_image_file(d);
            if (status != 0) return status;
        }
    }
    learn_medium(d);
    return 0;
}

// Before the first write to a device: its volume locked, so that nothing
// else has it open, and dismounted, so that its file system neither writes
// over the run nor trusts what it had cached.  0, or a status.
uint16_t take_volume(HostDrive& d) {
    if (!d.device || d.volume_locked) return 0;
    DWORD unused = 0;
    if (!DeviceIoControl(d.h, FSCTL_LOCK_VOLUME, nullptr, 0, nullptr, 0, &unused, nullptr)) {
        DWORD error = GetLastError();
        return drive_failed(drive_of(d), d.path, "cannot lock the volume, it is in use", windows_reason(error).c_str(),
                            kOtherFault);
    }
    d.volume_locked = true;
    if (!DeviceIoControl(d.h, FSCTL_DISMOUNT_VOLUME, nullptr, 0, nullptr, 0, &unused, nullptr)) {
        // A device that has no file system to dismount says so (wine's
        // mapped drives: invalid parameter); the lock alone keeps everyone
        // else off it.
        DWORD error = GetLastError();
        if (error != ERROR_INVALID_PARAMETER && error != ERROR_INVALID_FUNCTION && error != ERROR_NOT_SUPPORTED)
            return fail_error(d, "cannot dismount the volume", error);
    }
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
    DWORD error = 0;
    if (d.size < 0) {
        status = fail_error(d, "cannot learn the size of the medium", d.size_error);
    } else if (offset + length > static_cast<uint64_t>(d.size)) {
        status = drive_failed_beyond_end(drive_of(d), d.path, length, offset, static_cast<uint64_t>(d.size), kNotFound);
    } else if (is_write && d.read_only) {
        status = fail_text(d, "opened for reading only: writing refused", kWriteProtected);
    } else if (is_write) {
        status = take_volume(d);
        if (status == 0) {
            int64_t put = move_bytes(d, true, packet->buffer, offset, length, &error);
            if (put < 0) {
                status = fail_error(d, "write", error);
            } else if (static_cast<uint64_t>(put) != length) {
                status = fail_text(d, "short write", kNotFound);
            } else if (d.device && !FlushFileBuffers(d.h)) {
                status = fail_error(d, "flush after write", GetLastError());
            }
        }
    } else {
        int64_t got = move_bytes(d, false, packet->buffer, offset, length, &error);
        if (got < 0) {
            status = fail_error(d, "read", error);
        } else if (static_cast<uint64_t>(got) != length) {
            status = fail_text(d, "short read", kNotFound);
        }
    }
    if (status != 0) close_drive(d);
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
    if (d.h != INVALID_HANDLE_VALUE && !d.device) {
        // What was written must not wait for the end of the run to reach
        // the file: the drive is not open then.
        if (!d.read_only && !FlushFileBuffers(d.h) && d.sync_error == 0) d.sync_error = GetLastError();
        close_drive(d);
    } else {
        d.stale = true;
    }
}

int host_disk_capacity(uint8_t drive, uint64_t* bytes) {
    if (drive > 1) return -1;
    if (open_drive(drive) != 0) return -1;
    HostDrive& d = g_drives[drive];
    if (d.size < 0) {
        fail_error(d, "cannot learn the size of the medium", d.size_error);
        return -1;
    }
    *bytes = static_cast<uint64_t>(d.size);
    return 0;
}

uint16_t host_absolute_read(uint8_t drive, const TransferPacket* packet) { return transfer(false, drive, packet); }

uint16_t host_absolute_write(uint8_t drive, const TransferPacket* packet) { return transfer(true, drive, packet); }

uint16_t host_disk_flush(uint8_t drive) {
    if (drive > 1) return kNoMedium;
    HostDrive& d = g_drives[drive];
    // A flush that failed when the image file was closed at a prompt.
    DWORD error = d.sync_error;
    d.sync_error = 0;
    if (d.h != INVALID_HANDLE_VALUE && !d.read_only && !FlushFileBuffers(d.h) && error == 0) error = GetLastError();
    if (error != 0) {
        release_drive(d);
        return fail_error(d, "flush", error);
    }
    // What was written went to the file the drive opened; should another
    // file have taken its path meanwhile (renamed over it, or the file
    // removed), the diskette at the path is not the one written.
    bool replaced = false;
    if (!d.device && d.identity_known) {
        HANDLE now = CreateFileW(windows_path(d.path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, 0, nullptr);
        BY_HANDLE_FILE_INFORMATION info{};
        replaced = now == INVALID_HANDLE_VALUE || !file_identity(now, &info) || !same_file(info, d);
        if (now != INVALID_HANDLE_VALUE) CloseHandle(now);
    }
    release_drive(d);
    if (replaced) {
        return fail_text(d, "the path no longer names the file written: it was replaced or removed during the run",
                         kDiskFileReplaced);
    }
    return 0;
}

uint16_t host_disk_set_geometry(uint8_t drive, uint16_t sectors_per_track, uint16_t heads, uint16_t cylinders) {
    if (drive > 1) return kNoMedium;
    uint16_t status = open_drive(drive);
    if (status != 0) return status;
    HostDrive& d = g_drives[drive];
    // Windows' floppy driver numbers sectors through the layout it found on
    // the medium; where it tells that layout, a different one cannot be
    // written through it.  Where it does not, the boot sector alone decides.
    if (!d.device || !d.geometry_known) return 0;
    const DISK_GEOMETRY& g = d.geometry;
    if (g.SectorsPerTrack == sectors_per_track && g.TracksPerCylinder == heads &&
        g.Cylinders.QuadPart == cylinders)
        return 0;
    char why[200];
    snprintf(why, sizeof why,
             "the drive's layout is %lu sectors x %lu heads x %lld cylinders, the diskette's %u x %u x %u",
             static_cast<unsigned long>(g.SectorsPerTrack), static_cast<unsigned long>(g.TracksPerCylinder),
             static_cast<long long>(g.Cylinders.QuadPart), static_cast<unsigned>(sectors_per_track),
             static_cast<unsigned>(heads), static_cast<unsigned>(cylinders));
    fail_text(d, why, 0);
    close_drive(d);
    return kLayoutRefused;
}

const char* host_disk_last_error() { return drive_failure_text(); }

const char* host_disk_notice() { return drive_take_notice(); }

bool host_drive_usable(uint8_t drive, char* reason, size_t cap) {
    if (drive > 1) {
        drive_no_such_text(reason, cap, drive);
        return false;
    }
    const char* path = drive_path(drive);
    std::string what;
    const std::wstring wide = windows_path(path);
    if (is_device_path(path)) {
        // The device only, not its medium: an empty drive serves once a
        // diskette goes in.
        HANDLE h = CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
        if (h == INVALID_HANDLE_VALUE)
            what = windows_reason(GetLastError());
        else
            CloseHandle(h);
    } else {
        DWORD attributes = GetFileAttributesW(wide.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES)
            what = windows_reason(GetLastError());
        else if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
            what = "is a directory";
        else if ((attributes & FILE_ATTRIBUTE_READONLY) != 0)
            what = "read-only file";
    }
    if (what.empty()) return true;
    drive_unusable_text(reason, cap, drive, path, what.c_str(), "device");
    return false;
}
