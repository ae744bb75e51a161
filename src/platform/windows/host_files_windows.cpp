// Host files of the Windows host: reading data files, directory search, the
// trace log, the write lock and the program's path.  Shared by the Windows
// host and the test double built for Windows, so that the tests see real
// files.  Paths are UTF-8 in the system and UTF-16 here (windows_support.h).
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "diskregen/text.h"
#include "platform/common/open_files.h"
#include "platform/platform.h"
#include "platform/windows/windows_support.h"

namespace {

// Open files by handle (open_files.h), nullptr in a free slot.
HANDLE g_files[kMaxOpenFiles] = {};

HostFile remember(HANDLE h) {
    HostFile f = open_files_add<HANDLE>(g_files, nullptr, h);
    if (f == 0) CloseHandle(h);
    return f;
}

// Notes why a file call failed, for host_file_last_error; returns fail.
template <typename T>
T file_failure(T fail, MessageId what, MessageId why) {
    file_failure_note(what, reason_of(why));
    return fail;
}

template <typename T>
T file_failure(T fail, MessageId what, DWORD error) {
    file_failure_note(what, windows_reason(error));
    return fail;
}

HANDLE handle_of(HostFile f) { return open_files_get<HANDLE>(g_files, nullptr, f); }

// A regular file: on a disk, neither a directory nor a reparse point (a
// symbolic link or junction opened as itself).
bool is_regular_file(HANDLE h) {
    if (GetFileType(h) != FILE_TYPE_DISK) return false;
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(h, &info)) return false;
    return (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) == 0;
}

// Resolves path to an existing entry, its name as it stands on disk:
// Windows finds a name in any case, and the directory search tells the
// stored one.  A name with wildcards names no file.
bool resolve_name(const char* path, char* out, size_t cap) {
    const char* name = path;
    for (const char* p = path; *p != '\0'; ++p)
        if (*p == '/' || *p == '\\' || (p == path + 1 && *p == ':')) name = p + 1;
    if (*name == '\0' || strpbrk(name, "*?") != nullptr) return false;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(windows_path(path).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return false;
    FindClose(search);
    std::string stored = utf8_of_wide(found.cFileName);
    size_t prefix = static_cast<size_t>(name - path);
    if (prefix + stored.size() + 1 > cap) return false;
    memcpy(out, path, prefix);
    memcpy(out + prefix, stored.c_str(), stored.size() + 1);
    return true;
}

// Every open of a file: shared with readers and writers, and with a rename
// or delete (a tool replacing a set beside a run that reads it).
HANDLE open_file(const char* path, DWORD access, DWORD disposition, DWORD flags) {
    return CreateFileW(windows_path(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, disposition, FILE_ATTRIBUTE_NORMAL | flags, nullptr);
}

}  // namespace

HostFile host_open_read(const char* path) {
    // Windows matches names in any case itself, and a device or pipe opens
    // without waiting; what is not a regular file is refused here.
    HANDLE h = open_file(path, GENERIC_READ, OPEN_EXISTING, 0);
    if (h == INVALID_HANDLE_VALUE) return file_failure(0, MSG_WHAT_CANNOT_OPEN, GetLastError());
    if (!is_regular_file(h)) {
        CloseHandle(h);
        return file_failure(0, MSG_WHAT_CANNOT_OPEN, MSG_REASON_NOT_REGULAR);
    }
    HostFile f = remember(h);
    return f != 0 ? f : file_failure(0, MSG_WHAT_CANNOT_OPEN, MSG_REASON_TOO_MANY_OPEN);
}

int host_seek(HostFile f, uint64_t offset) {
    HANDLE h = handle_of(f);
    if (h == nullptr) return file_failure(-1, MSG_WHAT_SEEK, ERROR_INVALID_HANDLE);
    if (offset > static_cast<uint64_t>(INT64_MAX)) return file_failure(-1, MSG_WHAT_SEEK, ERROR_INVALID_PARAMETER);
    LARGE_INTEGER to;
    to.QuadPart = static_cast<LONGLONG>(offset);
    return SetFilePointerEx(h, to, nullptr, FILE_BEGIN) ? 0 : file_failure(-1, MSG_WHAT_SEEK, GetLastError());
}

int host_file_size(HostFile f, uint64_t* size) {
    HANDLE h = handle_of(f);
    if (h == nullptr) return file_failure(-1, MSG_WHAT_READ, ERROR_INVALID_HANDLE);
    LARGE_INTEGER length{};
    if (!GetFileSizeEx(h, &length)) return file_failure(-1, MSG_WHAT_READ, GetLastError());
    *size = static_cast<uint64_t>(length.QuadPart);
    return 0;
}

int32_t host_read(HostFile f, void* buf, uint32_t n) {
    HANDLE h = handle_of(f);
    if (h == nullptr) return file_failure(-1, MSG_WHAT_READ, ERROR_INVALID_HANDLE);
    uint32_t done = 0;
    while (done < n) {
        DWORD got = 0;
        if (!ReadFile(h, static_cast<char*>(buf) + done, n - done, &got, nullptr))
            return file_failure(-1, MSG_WHAT_READ, GetLastError());
        if (got == 0) break;  // end of file: a short count, never a wait
        done += got;
    }
    return static_cast<int32_t>(done);
}

void host_close(HostFile f) {
    HANDLE h = handle_of(f);
    if (h == nullptr) return;
    CloseHandle(h);
    g_files[f - 1] = nullptr;
}

bool host_resolve_path(const char* path, char* out, size_t cap) { return resolve_name(path, out, cap); }

bool host_argument_is_path(const char*) { return false; }

bool host_path_exists(const char* path) {
    char real[kPathMax];
    return resolve_name(path, real, sizeof real);
}

bool host_find_file(const char* path, uint64_t* size) {
    char real[kPathMax];
    if (!resolve_name(path, real, sizeof real)) return false;
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(windows_path(real).c_str(), GetFileExInfoStandard, &data)) return false;
    const DWORD not_regular = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE;
    if ((data.dwFileAttributes & not_regular) != 0) return false;
    if (size != nullptr) *size = (uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
    return true;
}

HostFile host_open_log(const char* path, Reason* reason) {
    // FILE_FLAG_OPEN_REPARSE_POINT opens a symbolic link as itself, so that
    // it is refused below rather than followed.
    HANDLE h = open_file(path, FILE_APPEND_DATA, OPEN_ALWAYS, FILE_FLAG_OPEN_REPARSE_POINT);
    if (h == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        DWORD attributes = GetFileAttributesW(windows_path(path).c_str());
        bool other = attributes != INVALID_FILE_ATTRIBUTES &&
                     (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0;
        *reason = other ? reason_of(MSG_REASON_NOT_REGULAR) : windows_reason(error);
        return 0;
    }
    if (!is_regular_file(h)) {
        CloseHandle(h);
        reason_make(reason, MSG_REASON_NOT_REGULAR);
        return 0;
    }
    HostFile f = remember(h);
    if (f == 0) reason_make(reason, MSG_REASON_TOO_MANY_OPEN);
    return f;
}

HostFile host_lock_file(const char* path, bool* busy, Reason* reason) {
    *busy = false;
    reason_clear(reason);
    HANDLE h = open_file(path, GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT);
    if (h == INVALID_HANDLE_VALUE) {
        *reason = windows_reason(GetLastError());
        return 0;
    }
    if (!is_regular_file(h)) {
        CloseHandle(h);
        reason_make(reason, MSG_REASON_NOT_REGULAR);
        return 0;
    }
    int r = lock_whole_file(h);
    if (r != 0) {
        DWORD error = GetLastError();
        CloseHandle(h);
        *busy = r == 1;
        *reason = r == 1 ? reason_of(shared_reason(SharedCause::kInUse)) : windows_reason(error);
        return 0;
    }
    HostFile f = remember(h);
    if (f == 0) reason_make(reason, MSG_REASON_TOO_MANY_OPEN);
    return f;
}

int host_write(HostFile f, const void* bytes, uint32_t n, Reason* reason) {
    HANDLE h = handle_of(f);
    if (h == nullptr) {
        reason_make(reason, MSG_REASON_NOT_OPEN);
        return -1;
    }
    uint32_t done = 0;
    while (done < n) {
        DWORD put = 0;
        if (!WriteFile(h, static_cast<const char*>(bytes) + done, n - done, &put, nullptr) || put == 0) {
            *reason = windows_reason(GetLastError());
            return -1;
        }
        done += put;
    }
    return 0;
}

void host_program_path(const char* argv0, char* out, size_t cap) {
    if (cap == 0) return;
    // A path is taken as given, made absolute against the working directory
    // as on POSIX.  A bare name is what the user typed ("MKDISK" at a prompt
    // names MKDISK.EXE along the PATH): the loader knows the file.
    const bool rooted = argv0[0] == '/' || argv0[0] == '\\';
    if (rooted || windows_path_is_absolute(argv0)) {
        copy_text(out, cap, argv0);
        return;
    }
    if (strpbrk(argv0, "/\\") != nullptr) {
        std::wstring wide = wide_of_utf8(argv0);
        DWORD n = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
        std::wstring full(n, L'\0');
        if (n > 0 && (n = GetFullPathNameW(wide.c_str(), n, full.data(), nullptr)) > 0 && n < full.size()) {
            full.resize(n);
            copy_text(out, cap, utf8_of_wide(full.c_str()).c_str());
        } else {
            copy_text(out, cap, argv0);
        }
        return;
    }
    copy_text(out, cap, windows_module_path().c_str());
}
