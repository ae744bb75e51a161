// diskpack's own needs of Windows.  Paths go to the system in UTF-16 (the
// host's windows_path, long paths included); descriptors are the C
// library's over Windows handles, always binary.
#include "tool_os.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <atomic>
#include <cerrno>
#include <vector>

#include "platform/common/reasons.h"
#include "platform/windows/windows_support.h"
#include "words.h"

namespace {

std::string reason_of(DWORD error) { return say(windows_reason(error)); }

}  // namespace

const char kPathSeparators[] = "/\\";

int open_input_file(const std::string& path, uint64_t* size, std::string* reason) {
    const std::wstring wide = windows_path(path.c_str());
    HANDLE h = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        DWORD attributes = GetFileAttributesW(wide.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
            *reason = say(MSG_REASON_IS_DIRECTORY);
        else
            *reason = reason_of(error);
        return -1;
    }
    LARGE_INTEGER length{};
    if (GetFileType(h) != FILE_TYPE_DISK || !GetFileSizeEx(h, &length)) {
        CloseHandle(h);
        *reason = say(MSG_REASON_NOT_REGULAR);
        return -1;
    }
    int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        CloseHandle(h);
        *reason = say(MSG_REASON_TOO_MANY_OPEN);
        return -1;
    }
    *size = static_cast<uint64_t>(length.QuadPart);
    return fd;
}

bool read_at(int fd, uint64_t offset, uint8_t* buf, size_t n) {
    HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    if (h == INVALID_HANDLE_VALUE) return false;
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD got = 0;
    return ReadFile(h, buf, static_cast<DWORD>(n), &got, &at) && got == n;
}

EntryKind entry_at(const std::string& path, bool follow_links, uint64_t* size, std::string* reason) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(windows_path(path.c_str()).c_str(), GetFileExInfoStandard, &data)) {
        DWORD error = GetLastError();
        *reason = reason_of(error);
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? EntryKind::kMissing
                                                                              : EntryKind::kUnknown;
    }
    const DWORD a = data.dwFileAttributes;
    if ((a & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && !follow_links) return EntryKind::kLink;
    if ((a & FILE_ATTRIBUTE_DIRECTORY) != 0) return EntryKind::kDirectory;
    if ((a & FILE_ATTRIBUTE_DEVICE) != 0) return EntryKind::kDevice;
    if (size != nullptr) *size = (uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
    return EntryKind::kRegular;
}

std::vector<std::string> folder_entries(const std::string& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAW found;
    std::wstring pattern = windows_path(folder.c_str());
    if (pattern.empty() || pattern.back() != L'\\') pattern += L'\\';
    HANDLE search = FindFirstFileW((pattern + L"*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        names.push_back(utf8_of_wide(found.cFileName));
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}

namespace {

// The volume and file number of the file at path; false when it cannot be
// opened.
bool file_identity(const std::string& path, BY_HANDLE_FILE_INFORMATION* info) {
    HANDLE h = CreateFileW(windows_path(path.c_str()).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    bool ok = GetFileInformationByHandle(h, info) != 0;
    CloseHandle(h);
    return ok;
}

}  // namespace

bool same_file(const std::string& a, const std::string& b) {
    BY_HANDLE_FILE_INFORMATION ia;
    BY_HANDLE_FILE_INFORMATION ib;
    return file_identity(a, &ia) && file_identity(b, &ib) && ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber &&
           ia.nFileIndexHigh == ib.nFileIndexHigh && ia.nFileIndexLow == ib.nFileIndexLow;
}

int create_temp_beside(const std::string& path, std::string* temp, std::string* reason) {
    static unsigned counter = 0;
    DWORD error = ERROR_FILE_EXISTS;
    for (int attempt = 0; attempt < 100 && error == ERROR_FILE_EXISTS; ++attempt) {
        char suffix[48];
        snprintf(suffix, sizeof suffix, ".tmp-%lx-%x", static_cast<unsigned long>(GetCurrentProcessId()),
                 static_cast<unsigned>(GetTickCount() + counter++));
        std::string name = path + suffix;
        HANDLE h = CreateFileW(windows_path(name.c_str()).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                               nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            error = GetLastError();
            continue;
        }
        int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_WRONLY | _O_BINARY);
        if (fd < 0) {
            CloseHandle(h);
            DeleteFileW(windows_path(name.c_str()).c_str());
            *reason = say(MSG_REASON_TOO_MANY_OPEN);
            return -1;
        }
        *temp = name;
        return fd;
    }
    *reason = reason_of(error);
    return -1;
}

bool finish_output_file(int fd, unsigned, std::string* reason) {
    HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    bool ok = h != INVALID_HANDLE_VALUE && FlushFileBuffers(h);
    DWORD error = ok ? 0 : GetLastError();
    if (_close(fd) != 0 && ok) {
        ok = false;
        error = GetLastError();
    }
    if (!ok) *reason = reason_of(error);
    return ok;
}

bool rename_file(const std::string& from, const std::string& to, bool replace, std::string* reason) {
    // Without MOVEFILE_REPLACE_EXISTING the system refuses the move when the
    // name is taken, in the same step.
    const std::wstring source = windows_path(from.c_str());
    const std::wstring target = windows_path(to.c_str());
    DWORD flags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
    if (MoveFileExW(source.c_str(), target.c_str(), flags)) return true;
    DWORD error = GetLastError();
    if (replace && error == ERROR_ACCESS_DENIED) {
        // A file still open (the tool's own write lock on it, shared for
        // deletion) cannot be replaced, but it can be moved aside and
        // removed, which takes effect when the last handle closes.
        const std::wstring aside = target + L".old-" + std::to_wstring(GetCurrentProcessId());
        if (MoveFileExW(target.c_str(), aside.c_str(), MOVEFILE_WRITE_THROUGH)) {
            if (MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH)) {
                DeleteFileW(aside.c_str());
                return true;
            }
            error = GetLastError();
            MoveFileExW(aside.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH);
        }
    }
    *reason = error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS ? say(MSG_REASON_FILE_EXISTS) : reason_of(error);
    return false;
}

bool remove_file(const std::string& path, std::string* reason) {
    if (DeleteFileW(windows_path(path.c_str()).c_str())) return true;
    DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) return true;
    if (reason != nullptr) *reason = reason_of(error);
    return false;
}

namespace {

std::atomic<bool> g_interrupted{false};

BOOL WINAPI note_interruption(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT &&
        event != CTRL_LOGOFF_EVENT && event != CTRL_SHUTDOWN_EVENT)
        return FALSE;
    g_interrupted = true;
    // A closed console ends the process when this returns: it waits for the
    // files to be in place instead, as long as Windows lets it.
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) Sleep(INFINITE);
    return TRUE;
}

}  // namespace

void hold_interruptions() { SetConsoleCtrlHandler(note_interruption, TRUE); }

bool interruption_arrived() { return g_interrupted; }

// An interruption that came meanwhile ends the process now, with the exit
// code Windows gives a Ctrl-C.
void release_interruptions() {
    SetConsoleCtrlHandler(note_interruption, FALSE);
    if (g_interrupted) ExitProcess(STATUS_CONTROL_C_EXIT);
}

void test_pause(const char*) {}

unsigned file_mode(const std::string& path) {
    return GetFileAttributesW(windows_path(path.c_str()).c_str()) != INVALID_FILE_ATTRIBUTES ? 0755 : 0;
}

std::string default_stub_path() {
    std::string self = windows_module_path();
    size_t slash = self.find_last_of("\\/");
    if (self.empty() || slash == std::string::npos) return "diskregen.exe";
    return self.substr(0, slash + 1) + "diskregen.exe";
}

bool utc_time(int64_t seconds, struct tm* out) {
    __time64_t t = seconds;
    return _gmtime64_s(out, &t) == 0;
}

std::string write_failure_reason(int error, int fd, bool* reader_gone) {
    // Windows' error for a pipe closed at its other end (ERROR_NO_DATA)
    // reaches the C library's write as EINVAL, and a full disk may reach it
    // as no errno at all: the system's own error tells then.
    const DWORD last = GetLastError();
    HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    const bool pipe = h != INVALID_HANDLE_VALUE && GetFileType(h) == FILE_TYPE_PIPE;
    *reader_gone = pipe && (error == EINVAL || error == EPIPE || (error == 0 && (last == ERROR_NO_DATA ||
                                                                                 last == ERROR_BROKEN_PIPE)));
    if (*reader_gone) return say(shared_reason(SharedCause::kBrokenPipe));
    if (error != 0) return say(errno_reason(error));
    return last != 0 ? reason_of(last) : say(MSG_REASON_WRITE_ERROR);
}

bool text_output_utf8() { return true; }
