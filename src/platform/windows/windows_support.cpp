// UTF-16 texts, paths, reasons and the write lock of the Windows host.
#include "platform/windows/windows_support.h"

#include <cstring>

#include "platform/common/reasons.h"

// Returns an empty string when the conversion fails. The length -1 makes n count the ending NUL,
// and the last resize drops it: "abc" gives n = 4 and a string of 3.
std::wstring wide_of_utf8(const char* text) {
    int n = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    if (n <= 0) return std::wstring();
    std::wstring wide(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text, -1, wide.data(), n);
    wide.resize(static_cast<size_t>(n - 1));
    return wide;
}

std::string utf8_of_wide(const wchar_t* text) {
    int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return std::string();
    std::string utf8(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8.data(), n, nullptr, nullptr);
    utf8.resize(static_cast<size_t>(n - 1));
    return utf8;
}

// True for "C:\x" and "\\server", false for "C:x" and "\x", which still depend on the current
// directory or drive. Each test runs only if the character before it matched, so a short path is
// not read past its NUL.
bool windows_path_is_absolute(const char* path) {
    auto separator = [](char c) { return c == '\\' || c == '/'; };
    if (((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) && path[1] == ':')
        return separator(path[2]);
    return separator(path[0]) && separator(path[1]);
}

std::wstring windows_path(const char* path) {
    std::wstring wide = wide_of_utf8(path);
    if (wide.rfind(L"\\\\?\\", 0) == 0 || wide.rfind(L"\\\\.\\", 0) == 0) return wide;
    DWORD n = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (n == 0) return wide;
    std::wstring full(n, L'\0');
    n = GetFullPathNameW(wide.c_str(), n, full.data(), nullptr);
    if (n == 0 || n >= full.size()) return wide;
    full.resize(n);
    // MAX_PATH less the room a directory's own names need (an 8.3 name).
    if (full.size() < MAX_PATH - 12) return full;
    // \\server\share becomes \\?\UNC\server\share; substr(2) drops the two leading backslashes.
    if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

std::string windows_module_path() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) return std::string();
        // A cut-off path returns the whole buffer size, so only a smaller n proves that it fitted.
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        if (path.size() >= 32768) return std::string();
        path.resize(path.size() * 2);
    }
    std::string utf8 = utf8_of_wide(path.c_str());
    // \\?\C:\x becomes C:\x. The UNC form keeps its prefix, since cutting four characters would
    // leave the relative path UNC\server.
    if (utf8.rfind("\\\\?\\", 0) == 0 && utf8.rfind("\\\\?\\UNC\\", 0) != 0) utf8.erase(0, 4);
    return utf8;
}

SharedCause cause_of_windows_error(DWORD error) {
    switch (error) {
        case ERROR_BROKEN_PIPE:  // its writer gone, to a reader
        case ERROR_NO_DATA:      // "the pipe is being closed", to a writer
        case ERROR_PIPE_NOT_CONNECTED:
            return SharedCause::kBrokenPipe;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return SharedCause::kNoSpace;
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
            return SharedCause::kInUse;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            return SharedCause::kNotFound;
        case ERROR_ACCESS_DENIED:
            return SharedCause::kAccessDenied;
        default:
            return SharedCause::kNone;
    }
}

// Shared causes get the common wording; other errors get the system's English text, or the bare
// number if there is none.
Reason windows_reason(DWORD error) {
    const SharedCause cause = cause_of_windows_error(error);
    if (cause != SharedCause::kNone) return reason_of(shared_reason(cause));
    wchar_t* text = nullptr;
    DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                             nullptr, error, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US),
                             reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string reason;
    if (n > 0 && text != nullptr) reason = utf8_of_wide(text);
    if (text != nullptr) LocalFree(text);
    // System messages usually end in a full stop and a line break.
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == ' ' ||
                               reason.back() == '.'))
        reason.pop_back();
    if (reason.empty()) return reason_of(MSG_REASON_WINDOWS_ERROR, {static_cast<unsigned long>(error)});
    return reason_of(MSG_SYSTEM_REASON, {reason.c_str()});
}

// Returns 0 when locked, 1 when another handle holds a lock, -1 on other failures. The caller
// reads GetLastError afterwards, so nothing here may disturb it.
int lock_whole_file(HANDLE h) {
    OVERLAPPED from_start{};
    if (LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &from_start))
        return 0;
    return GetLastError() == ERROR_LOCK_VIOLATION ? 1 : -1;
}

// A shell that started the program is attached too and makes the count at least 2. A failed count
// of 0 also gives false.
bool console_window_is_own(unsigned long attached_processes, bool input_is_console, bool output_is_console) {
    return input_is_console && output_is_console && attached_processes == 1;
}
