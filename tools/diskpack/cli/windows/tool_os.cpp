// diskpack's own needs of Windows.  Paths go to the system in UTF-16 (the
// host's windows_path, long paths included); a ToolFile is a Windows
// handle.
#include "tool_os.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "platform/common/reasons.h"
#include "platform/windows/windows_support.h"
#include "words.h"

namespace {

std::string reason_of(DWORD error) { return say(windows_reason(error)); }

HANDLE handle_of(ToolFile file) { return reinterpret_cast<HANDLE>(file.handle); }

// Writes all n bytes to h; false with the system's error set.
bool write_all(HANDLE h, const uint8_t* bytes, size_t n) {
    size_t done = 0;
    while (done < n) {
        const DWORD piece = static_cast<DWORD>(std::min<size_t>(n - done, 1u << 30));
        DWORD put = 0;
        if (!WriteFile(h, bytes + done, piece, &put, nullptr)) return false;
        done += put;
    }
    return true;
}

// A write to standard output failed, error being the C library's errno
// (0 when it set none, or for a write of the system's own).  Windows'
// error for a pipe closed at its other end (ERROR_NO_DATA) reaches the C
// library's write as EINVAL, and a full disk may reach it as no errno at
// all: the system's own error tells then.
bool output_failed(int error, std::string* reason, bool* reader_gone) {
    const DWORD last = GetLastError();
    // The system's pipe errors say so themselves (a write of its own may
    // meet ERROR_PIPE_NOT_CONNECTED, where the type of the pipe is no longer
    // to be had under wine); the C library's EINVAL means a closed pipe only
    // on a pipe.
    HANDLE h = GetStdHandle(STD_OUTPUT_HANDLE);
    const bool pipe_error = error == 0 ? cause_of_windows_error(last) == SharedCause::kBrokenPipe : error == EPIPE;
    *reader_gone = pipe_error || (error == EINVAL && h != INVALID_HANDLE_VALUE && GetFileType(h) == FILE_TYPE_PIPE);
    if (*reader_gone)
        *reason = say(shared_reason(SharedCause::kBrokenPipe));
    else if (error != 0)
        *reason = say(errno_reason(error));
    else
        *reason = last != 0 ? reason_of(last) : say(MSG_REASON_WRITE_ERROR);
    return false;
}

}  // namespace

const char kToolPathSeparators[] = "/\\";

EntryKind tool_os_entry_at(const std::string& path, bool follow_links, uint64_t* size, std::string* reason) {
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

std::vector<std::string> tool_os_folder_entries(const std::string& folder) {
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
    // Access 0 asks for no right to the contents, only to the metadata. The backup flag is what
    // lets a folder be opened as well.
    HANDLE h = CreateFileW(windows_path(path.c_str()).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    bool ok = GetFileInformationByHandle(h, info) != 0;
    CloseHandle(h);
    return ok;
}

}  // namespace

bool tool_os_same_file(const std::string& a, const std::string& b) {
    BY_HANDLE_FILE_INFORMATION ia;
    BY_HANDLE_FILE_INFORMATION ib;
    return file_identity(a, &ia) && file_identity(b, &ib) && ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber &&
           ia.nFileIndexHigh == ib.nFileIndexHigh && ia.nFileIndexLow == ib.nFileIndexLow;
}

ToolFileMode tool_os_mode_of(const std::string&) { return ToolFileMode{}; }

bool tool_os_create_temp(const std::string& path, ToolFile* file, std::string* temp, std::string* reason) {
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
        *temp = name;
        file->handle = reinterpret_cast<intptr_t>(h);
        return true;
    }
    *reason = reason_of(error);
    return false;
}

bool tool_os_write(ToolFile file, const uint8_t* bytes, size_t n, std::string* reason) {
    if (write_all(handle_of(file), bytes, n)) return true;
    *reason = reason_of(GetLastError());
    return false;
}

bool tool_os_finish_file(ToolFile file, ToolFileMode, std::string* reason) {
    HANDLE h = handle_of(file);
    bool ok = FlushFileBuffers(h) != 0;
    DWORD error = ok ? 0 : GetLastError();
    if (!CloseHandle(h) && ok) {
        ok = false;
        error = GetLastError();
    }
    if (!ok) *reason = reason_of(error);
    return ok;
}

void tool_os_close(ToolFile file) {
    if (file.handle != -1) CloseHandle(handle_of(file));
}

bool tool_os_rename(const std::string& from, const std::string& to, bool replace, std::string* reason) {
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

bool tool_os_remove(const std::string& path, std::string* reason) {
    if (DeleteFileW(windows_path(path.c_str()).c_str())) return true;
    DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) return true;
    if (reason != nullptr) *reason = reason_of(error);
    return false;
}

bool tool_os_is_terminal(ToolStream stream) {
    const DWORD which = stream == ToolStream::kInput    ? STD_INPUT_HANDLE
                        : stream == ToolStream::kOutput ? STD_OUTPUT_HANDLE
                                                        : STD_ERROR_HANDLE;
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(which), &mode) != 0;
}

bool tool_os_write_output(const uint8_t* bytes, size_t n, std::string* reason, bool* reader_gone) {
    *reader_gone = false;
    if (write_all(GetStdHandle(STD_OUTPUT_HANDLE), bytes, n)) return true;
    return output_failed(0, reason, reader_gone);
}

bool tool_os_close_output(std::string* reason, bool* reader_gone) {
    // As on POSIX: the flush reports what is still unwritten, and a close of
    // a copy of the descriptor what the file system kept back.
    *reader_gone = false;
    errno = 0;
    SetLastError(0);
    if (fflush(stdout) != 0 || ferror(stdout) != 0) return output_failed(errno, reason, reader_gone);
    const int copy = _dup(_fileno(stdout));
    if (copy >= 0 && _close(copy) != 0) return output_failed(errno, reason, reader_gone);
    return true;
}

std::string tool_os_default_stub() {
    std::string self = windows_module_path();
    size_t slash = self.find_last_of("\\/");
    if (self.empty() || slash == std::string::npos) return "diskregen.exe";
    return self.substr(0, slash + 1) + "diskregen.exe";
}

bool tool_os_utc_time(int64_t seconds, struct tm* out) {
    __time64_t t = seconds;
    return _gmtime64_s(out, &t) == 0;
}

bool tool_os_text_utf8() { return true; }
