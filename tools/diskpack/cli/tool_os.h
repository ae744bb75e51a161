// diskpack: what the tool itself needs of the operating system, beyond the
// host layer it shares with diskregen (which reads its files, catches its
// interruptions and writes its console): its files written whole and put
// in place, what lies at an output's path, its standard streams, its own
// path and the time in UTC.  One implementation per system: posix/ (with
// linux/ for what only Linux has, or posix/tool_os_portable.cpp where it
// is missing) and windows/.  Paths are UTF-8 on both.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

// The characters that end a folder's part of a path: "/" on POSIX, "/"
// and "\\" on Windows.
extern const char kToolPathSeparators[];

// What is at a path, a symbolic link (or, on Windows, another reparse
// point) taken as itself.
enum class EntryKind { kMissing, kRegular, kDirectory, kDevice, kFifo, kSocket, kLink, kOther, kUnknown };

// The kind of what is at path, the size of a regular file in *size (when
// size is not null); follow_links looks through a link at what it names.
// kMissing with the system's words for it, or kUnknown with its reason
// when it cannot be told, in *reason.
EntryKind tool_os_entry_at(const std::string& path, bool follow_links, uint64_t* size, std::string* reason);

// True when the existing files at a and b are one file (by the file
// system's identity, not the names).
bool tool_os_same_file(const std::string& a, const std::string& b);

// The names in folder, in the order the system lists them; none when it
// cannot be read.
std::vector<std::string> tool_os_folder_entries(const std::string& folder);

// The permissions a new file is given: those of a plain file (readable by
// all, written by its owner), or those of an existing one, to make a file
// alike (a program after its stub).  Windows keeps none of these.
struct ToolFileMode {
    unsigned bits = 0644;  // POSIX permission bits
};

// The permissions of the file at path, as tool_os_finish_file gives them
// (no set-user or set-group bit); a plain file's when they cannot be told.
ToolFileMode tool_os_mode_of(const std::string& path);

// A file the tool writes: the system's handle, -1 for none.
struct ToolFile {
    intptr_t handle = -1;
};

// Makes a new, empty file beside path (in its folder, named after it) for
// writing, into *file; its name in *temp.  False with the system's reason.
bool tool_os_create_temp(const std::string& path, ToolFile* file, std::string* temp, std::string* reason);

// Writes all n bytes to file.  False with the system's reason.
bool tool_os_write(ToolFile file, const uint8_t* bytes, size_t n, std::string* reason);

// Gives file its permissions and makes what was written reach the medium,
// then closes it.  False with the reason (the file is closed either way).
bool tool_os_finish_file(ToolFile file, ToolFileMode mode, std::string* reason);

// Closes file without finishing it (it is about to be removed).
void tool_os_close(ToolFile file);

// Renames from to to, at once: with replace, a regular file at to is
// replaced; without, the rename is refused when anything is at to (the
// system checks, so that nothing that appears meanwhile is replaced).
bool tool_os_rename(const std::string& from, const std::string& to, bool replace, std::string* reason);

// Removes the file at path: true when it is gone, also when nothing was
// there; false when it cannot, with the system's reason in *reason when
// reason is not null.
bool tool_os_remove(const std::string& path, std::string* reason = nullptr);

// The tool's standard streams.
enum class ToolStream { kInput, kOutput, kError };

// Whether stream is a terminal (a console window on Windows).
bool tool_os_is_terminal(ToolStream stream);

// Writes all n bytes to standard output as they are, past the C library's
// buffer (which holds nothing then: an image goes out alone).  False with
// the reason, and in *reader_gone whether standard output is a pipe whose
// reader has gone ("Broken pipe" on both systems).
bool tool_os_write_output(const uint8_t* bytes, size_t n, std::string* reason, bool* reader_gone);

// Pushes out what the C library still holds of standard output and tells
// what the system kept back until a close (a remote file system tells
// only then), leaving the stream usable.  False with the reason, as for
// tool_os_write_output.
bool tool_os_close_output(std::string* reason, bool* reader_gone);

// The stub create takes when none is given: the diskregen beside this
// diskpack (diskregen.exe on Windows).
std::string tool_os_default_stub();

// seconds since 1970 in UTC; false when it is out of range.
bool tool_os_utc_time(int64_t seconds, struct tm* out);

// Whether the tool's text goes out in UTF-8, paths and the set's converted
// texts alike: on POSIX when the terminal takes it (host_console_is_utf8);
// on Windows always, one encoding for a console window (shown through the
// host's console output), a pipe and a file.
bool tool_os_text_utf8();
