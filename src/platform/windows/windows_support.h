// What the parts of the Windows host share: UTF-8 and UTF-16 texts, paths
// in the form CreateFileW takes, the system's reasons, the
// program's own file, the write lock on an image file, and whether a
// console window is the program's own.
#pragma once

#include <windows.h>

#include <string>

#include "platform/common/reasons.h"

// text (UTF-8) in UTF-16; bytes that are not UTF-8 become U+FFFD.
std::wstring wide_of_utf8(const char* text);

// text (UTF-16) in UTF-8.
std::string utf8_of_wide(const wchar_t* text);

// path (UTF-8) as CreateFileW and its kin take it: made absolute and, when
// it is longer than MAX_PATH allows, in the \\?\ form that lifts the limit.
// A device or \\?\ path is taken as it stands.
std::wstring windows_path(const char* path);

// True for a path that names its drive or share: "C:\...", "C:/...",
// "\\server\share", "\\?\...", "\\.\...".
bool windows_path_is_absolute(const char* path);

// The path of the running program's file, from the loader.
std::string windows_module_path();

// The cause that a Windows error code shares with the other hosts
// (platform/common/reasons.h), kNone when it is Windows' own.
SharedCause cause_of_windows_error(DWORD error);

// The reason of a Windows error code: the entry of its cause (a closed pipe
// is "Broken pipe", a full disk "No space left on device"), else the
// system's own words in English (MSG_SYSTEM_REASON), without the final
// period and line end; MSG_REASON_WINDOWS_ERROR ("Windows error N") when
// the system has none.
Reason windows_reason(DWORD error);

// Takes the exclusive lock on the whole of the file open on h (LockFileEx,
// without waiting).  Windows locks bind every other handle, in this process
// too.  0 when taken; 1 when another handle holds it; -1 with the error in
// GetLastError otherwise.  Closing h releases it.
int lock_whole_file(HANDLE h);

// Whether a console is the program's own window (host_console_window_is_own),
// from what the system tells: the processes attached to the console
// (GetConsoleProcessList; 0 when there is none), and whether standard input
// and output are the console.  Explorer and a shortcut make a console for
// the program alone (one process); a prompt's console holds the shell too.
bool console_window_is_own(unsigned long attached_processes, bool input_is_console, bool output_is_console);
