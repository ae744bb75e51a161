// Diskette drives on a Windows host, below the drive policy: A: is the
// machine's own drive A: (\\.\A:), B: its drive B:; a variable may name a
// diskette image file or another device (\\.\E:, \\.\PhysicalDrive2)
// instead.
//
// A device is opened unbuffered and written through, so that every write
// reaches the medium and the read-back reads the medium, not a cache.
// Before the first write its volume is locked (a volume in use is refused,
// nothing written) and dismounted, so that no file system writes over what
// the run writes; closing the handle, on every way out, unlocks it.
#include <windows.h>
#include <winioctl.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/common/drive_host.h"
#include "platform/platform.h"
#include "platform/windows/windows_support.h"

namespace {

struct WindowsDrive {
    HANDLE h = INVALID_HANDLE_VALUE;       // INVALID_HANDLE_VALUE while closed
    HANDLE lock_h = INVALID_HANDLE_VALUE;  // image files: the handle that holds the write lock while h is closed
    bool device = false;                   // a device (\\.\...), not an image file
    bool read_only = false;
    bool volume_locked = false;
    bool geometry_known = false;           // the device answered IOCTL_DISK_GET_DRIVE_GEOMETRY_EX
    DISK_GEOMETRY_EX geometry{};           // its answer
};

WindowsDrive g_drives[2];

const HostConventions kConventions{{"\\\\.\\A:", "\\\\.\\B:"}, true, true};

bool is_device_path(const char* path) { return strncmp(path, "\\\\.\\", 4) == 0; }

DriveCause cause_of(DWORD error, bool device) {
    switch (error) {
        case ERROR_WRITE_PROTECT:
        case ERROR_ACCESS_DENIED:
            return DriveCause::kWriteProtected;
        case ERROR_SECTOR_NOT_FOUND:
        case ERROR_HANDLE_EOF:
            return DriveCause::kBeyondEnd;
        case ERROR_NOT_READY:
        case ERROR_NO_MEDIA_IN_DRIVE:
            return DriveCause::kNoDiskette;
        case ERROR_DEV_NOT_EXIST:
        case ERROR_DEVICE_NOT_CONNECTED:
        case ERROR_DEVICE_REMOVED:
            return device ? DriveCause::kRemoved : DriveCause::kOther;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
            return DriveCause::kMissing;
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
            return DriveCause::kBusy;
        default:
            return DriveCause::kOther;
    }
}

bool failed(DWORD code, bool device, DriveError* e, const Reason& what = kNoReason) {
    return drive_error(e, cause_of(code, device), what, windows_reason(code));
}

// The device's geometry and size, asked afresh, where it tells them.
void learn_geometry(WindowsDrive& d) {
    DISK_GEOMETRY_EX geometry{};
    DWORD unused = 0;
    d.geometry_known = DeviceIoControl(d.h, IOCTL_DISK_GET_DRIVE_GEOMETRY_EX, nullptr, 0, &geometry, sizeof geometry,
                                       &unused, nullptr) != 0;
    if (d.geometry_known) d.geometry = geometry;
}

// Before the first write to a device: its volume locked, so that nothing
// else has it open, and dismounted, so that its file system neither writes
// over the run nor trusts what it had cached.
bool take_volume(WindowsDrive& d, DriveError* e) {
    if (!d.device || d.volume_locked) return true;
    DWORD unused = 0;
    if (!DeviceIoControl(d.h, FSCTL_LOCK_VOLUME, nullptr, 0, nullptr, 0, &unused, nullptr)) {
        return drive_error(e, DriveCause::kOther, reason_of(MSG_DRIVE_VOLUME_IN_USE), windows_reason(GetLastError()));
    }
    d.volume_locked = true;
    if (!DeviceIoControl(d.h, FSCTL_DISMOUNT_VOLUME, nullptr, 0, nullptr, 0, &unused, nullptr)) {
        // A device that has no file system to dismount says so (wine's
        // mapped drives: invalid parameter); the lock alone keeps everyone
        // else off it.
        DWORD error = GetLastError();
        if (error != ERROR_INVALID_PARAMETER && error != ERROR_INVALID_FUNCTION && error != ERROR_NOT_SUPPORTED)
            return failed(error, true, e, reason_of(MSG_DRIVE_CANNOT_DISMOUNT));
    }
    return true;
}

bool move(uint8_t drive, bool is_write, uint8_t* buffer, uint64_t offset, uint64_t length, uint64_t* moved,
          DriveError* e) {
    WindowsDrive& d = g_drives[drive];
    if (is_write && !take_volume(d, e)) return false;
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD done = 0;
    const BOOL ok = is_write ? WriteFile(d.h, buffer, static_cast<DWORD>(length), &done, &at)
                             : ReadFile(d.h, buffer, static_cast<DWORD>(length), &done, &at);
    if (!ok) {
        const DWORD error = GetLastError();
        if (error != ERROR_HANDLE_EOF) return failed(error, d.device, e);
        done = 0;
    }
    *moved = done;
    return true;
}

bool identity_of(HANDLE h, DriveIdentity* id) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(h, &info)) return false;
    *id = DriveIdentity{info.dwVolumeSerialNumber, (uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
    return true;
}

}  // namespace

const HostConventions& host_conventions() { return kConventions; }

// A drive letter alone (E:) names that drive's device (\\.\E:).
const char* drive_host_path(uint8_t drive, const char* named) {
    static char letter_device[2][8];
    if (named == nullptr) return kConventions.drive_paths[drive];
    const char c = named[0];
    if (((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) && named[1] == ':' && named[2] == '\0') {
        snprintf(letter_device[drive], sizeof letter_device[drive], "\\\\.\\%c:", c >= 'a' ? c - 'a' + 'A' : c);
        return letter_device[drive];
    }
    return named;
}

bool drive_host_default_present(uint8_t drive) {
    // A drive letter that names a device at all, medium or none.
    wchar_t name[3] = {static_cast<wchar_t>(L'A' + drive), L':', L'\0'};
    wchar_t target[512];
    return QueryDosDeviceW(name, target, 512) != 0;
}

MessageId drive_host_device_word() { return MSG_WORD_DEVICE; }

bool drive_host_path_usable(const char* path, Reason* what) {
    reason_clear(what);
    const std::wstring wide = windows_path(path);
    if (is_device_path(path)) {
        // The device only, not its medium: an empty drive serves once a
        // diskette goes in.
        HANDLE h = CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
        if (h == INVALID_HANDLE_VALUE)
            *what = windows_reason(GetLastError());
        else
            CloseHandle(h);
    } else {
        DWORD attributes = GetFileAttributesW(wide.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES)
            *what = windows_reason(GetLastError());
        else if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
            reason_make(what, MSG_REASON_IS_DIRECTORY);
        else if ((attributes & FILE_ATTRIBUTE_READONLY) != 0)
            reason_make(what, MSG_DRIVE_READ_ONLY_FILE);
    }
    return !reason_given(*what);
}

bool drive_host_open(uint8_t drive, const char* path, bool writable, DriveFacts* facts, DriveError* error) {
    WindowsDrive& d = g_drives[drive];
    d.device = is_device_path(path);
    d.read_only = !writable;
    d.geometry_known = false;
    const std::wstring wide = windows_path(path);
    const DWORD flags = d.device ? FILE_FLAG_NO_BUFFERING | FILE_FLAG_WRITE_THROUGH : FILE_ATTRIBUTE_NORMAL;
    const DWORD access = writable ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ;
    // An image file may be renamed away while the run holds it (its write
    // lock keeps out every writer), so that a user can put another file at
    // its path at a prompt, as another diskette into a drive.
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | (d.device ? 0 : FILE_SHARE_DELETE);
    d.h = CreateFileW(wide.c_str(), access, share, nullptr, OPEN_EXISTING, flags, nullptr);
    if (d.h == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        const DWORD attributes = GetFileAttributesW(wide.c_str());
        if (!d.device && attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
            return drive_error(error, DriveCause::kMissing,
                               reason_of(MSG_BECAUSE, {MSG_WHAT_CANNOT_OPEN, MSG_REASON_IS_DIRECTORY}), kNoReason);
        return failed(code, d.device, error);
    }
    if (!d.device && GetFileType(d.h) != FILE_TYPE_DISK) {
        CloseHandle(d.h);
        d.h = INVALID_HANDLE_VALUE;
        return drive_error(error, DriveCause::kMissing,
                           reason_of(MSG_BECAUSE, {MSG_WHAT_CANNOT_OPEN, MSG_DRIVE_NOT_IMAGE_OR_DEVICE}), kNoReason);
    }
    *facts = DriveFacts{};
    facts->device = d.device;
    facts->read_only = !writable;
    facts->direct_block = 1;
    if (d.device) {
        // Unbuffered transfers are whole sectors of the device.
        learn_geometry(d);
        const DISK_GEOMETRY& g = d.geometry.Geometry;
        facts->direct_block = d.geometry_known && g.BytesPerSector >= 512 ? g.BytesPerSector : 512;
    }
    return true;
}

void drive_host_close(uint8_t drive, bool keep_lock) {
    WindowsDrive& d = g_drives[drive];
    if (d.h == INVALID_HANDLE_VALUE) return;
    DWORD unused = 0;
    if (d.volume_locked) DeviceIoControl(d.h, FSCTL_UNLOCK_VOLUME, nullptr, 0, nullptr, 0, &unused, nullptr);
    if (keep_lock && d.lock_h == INVALID_HANDLE_VALUE)
        d.lock_h = d.h;
    else
        CloseHandle(d.h);
    d.h = INVALID_HANDLE_VALUE;
    d.volume_locked = false;
}

int drive_host_lock(uint8_t drive, DriveError* error) {
    const int taken = lock_whole_file(g_drives[drive].h);
    if (taken < 0) failed(GetLastError(), false, error);
    return taken;
}

void drive_host_resume_lock(uint8_t drive) {
    WindowsDrive& d = g_drives[drive];
    CloseHandle(d.h);
    d.h = d.lock_h;
    d.lock_h = INVALID_HANDLE_VALUE;
}

void drive_host_drop_lock(uint8_t drive) {
    WindowsDrive& d = g_drives[drive];
    if (d.lock_h != INVALID_HANDLE_VALUE) CloseHandle(d.lock_h);
    d.lock_h = INVALID_HANDLE_VALUE;
}

bool drive_host_identity(uint8_t drive, DriveIdentity* id) { return identity_of(g_drives[drive].h, id); }

bool drive_host_path_identity(const char* path, DriveIdentity* id) {
    HANDLE h = CreateFileW(windows_path(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    const bool known = identity_of(h, id);
    CloseHandle(h);
    return known;
}

bool drive_host_size(uint8_t drive, uint64_t boot_bytes, uint64_t* size, DriveError* error) {
    WindowsDrive& d = g_drives[drive];
    DWORD unused = 0;
    if (d.device) {
        // Asked again, since the diskette may have changed at a prompt.
        learn_geometry(d);
        if (d.geometry_known) {
            *size = static_cast<uint64_t>(d.geometry.DiskSize.QuadPart);
            return true;
        }
        GET_LENGTH_INFORMATION length{};
        if (DeviceIoControl(d.h, IOCTL_DISK_GET_LENGTH_INFO, nullptr, 0, &length, sizeof length, &unused, nullptr)) {
            *size = static_cast<uint64_t>(length.Length.QuadPart);
            return true;
        }
    }
    LARGE_INTEGER file_size{};
    if (GetFileSizeEx(d.h, &file_size) && (file_size.QuadPart > 0 || !d.device)) {
        *size = static_cast<uint64_t>(file_size.QuadPart);
        return true;
    }
    const DWORD code = GetLastError();
    // A device that tells neither (wine's mapped drives): its boot sector
    // alone says what it holds.
    if (d.device && boot_bytes > 0) {
        *size = boot_bytes;
        return true;
    }
    return failed(code, d.device, error);
}

bool drive_host_read(uint8_t drive, uint8_t* buffer, uint64_t offset, uint64_t length, uint64_t* moved,
                     DriveError* error) {
    return move(drive, false, buffer, offset, length, moved, error);
}

bool drive_host_write(uint8_t drive, const uint8_t* buffer, uint64_t offset, uint64_t length, uint64_t* moved,
                      DriveError* error) {
    return move(drive, true, const_cast<uint8_t*>(buffer), offset, length, moved, error);
}

bool drive_host_sync(uint8_t drive, DriveError* error) {
    const WindowsDrive& d = g_drives[drive];
    if (d.read_only || FlushFileBuffers(d.h)) return true;
    return failed(GetLastError(), d.device, error);
}

void drive_host_settle(uint8_t) {}

int drive_host_keep_layout(uint8_t drive, uint16_t sectors, uint16_t heads, uint16_t cylinders, DriveError* error) {
    const WindowsDrive& d = g_drives[drive];
    // Windows' floppy driver numbers sectors through the layout it found on
    // the medium; where it tells that layout, a different one cannot be
    // written through it.  Where it does not, the boot sector alone decides.
    if (!d.device || !d.geometry_known) return 0;
    const DISK_GEOMETRY& g = d.geometry.Geometry;
    if (g.SectorsPerTrack == sectors && g.TracksPerCylinder == heads && g.Cylinders.QuadPart == cylinders) return 0;
    drive_error(error, DriveCause::kOther,
                reason_of(MSG_DRIVE_WINDOWS_LAYOUT,
                          {static_cast<unsigned long>(g.SectorsPerTrack), static_cast<unsigned long>(g.TracksPerCylinder),
                           static_cast<unsigned long long>(g.Cylinders.QuadPart), static_cast<unsigned>(sectors),
                           static_cast<unsigned>(heads), static_cast<unsigned>(cylinders)}),
                kNoReason);
    return 1;
}

bool drive_host_gone(uint8_t) { return false; }
