// diskpack: what the tool itself needs of the operating system, beyond the
// host layer it shares with diskregen: its files written whole and put in
// place, what lies at an output's path, positional reads, its own path and
// the time in UTC.  One implementation per system (posix/, windows/);
// paths are UTF-8 on both.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

// The characters that end a folder's part of a path: "/" on POSIX, "/"
// and "\\" on Windows.
extern const char kPathSeparators[];

// Opens the regular file at path for reading, binary, without ever waiting
// (a FIFO), and gives its size.  -1 with the reason ("is a directory", "not
// a regular file", the system's) otherwise.
int open_input_file(const std::string& path, uint64_t* size, std::string* reason);

// Reads exactly n bytes at offset of the file open on fd.
bool read_at(int fd, uint64_t offset, uint8_t* buf, size_t n);

// What is at a path, a symbolic link (or, on Windows, another reparse
// point) taken as itself.
enum class EntryKind { kMissing, kRegular, kDirectory, kDevice, kFifo, kSocket, kLink, kOther, kUnknown };

// The kind of what is at path, the size of a regular file in *size;
// follow_links looks through a link at what it names.  kMissing with the
// system's words for it, or kUnknown with its reason when it cannot be
// told, in *reason.
EntryKind entry_at(const std::string& path, bool follow_links, uint64_t* size, std::string* reason);

// True when the existing files at a and b are one file (by the file
// system's identity, not the names).
bool same_file(const std::string& a, const std::string& b);

// The names in folder, in the order the system lists them; none when it
// cannot be read.
std::vector<std::string> folder_entries(const std::string& folder);

// Makes a new, empty file beside path (in its folder, named after it) for
// writing; its name in *temp.  -1 with the system's reason.
int create_temp_beside(const std::string& path, std::string* temp, std::string* reason);

// Gives the file open on fd its permission bits (POSIX) and makes what was
// written reach the medium, then closes fd.  False with the reason.
bool finish_output_file(int fd, unsigned mode, std::string* reason);

// Renames from to to, at once: with replace, a regular file at to is
// replaced; without, the rename is refused when anything is at to (the
// system checks, so that nothing that appears meanwhile is replaced).
bool rename_file(const std::string& from, const std::string& to, bool replace, std::string* reason);

// Removes the file at path: true when it is gone, also when nothing was
// there; false when it cannot, with the system's reason in *reason when
// reason is not null.
bool remove_file(const std::string& path, std::string* reason = nullptr);

// The interruptions by which a user ends a program (POSIX: SIGINT, SIGTERM,
// SIGHUP; Windows: Ctrl-C, Ctrl-Break, a closed console), held back while a
// set's files are put in place, so that the folder is never left between
// two sets.  interruption_arrived tells whether one came meanwhile;
// release_interruptions lets it end the process now, as it would have.
void hold_interruptions();
bool interruption_arrived();
void release_interruptions();

// For the tests only, and only in the tests' own build of the tool
// (diskpack-test-hooks, DISKPACK_TEST_HOOKS): DISKPACK_TEST_PAUSE=STEP
// stops the process (as Ctrl-Z would) the first time it reaches STEP of
// putting a set in place, so that a test can send it a signal exactly
// there and let it go on.  In the diskpack that ships it does nothing and
// reads no variable; Windows has no such stop.
void test_pause(const char* step);

// The permission bits of the file at path, 0 when unknown (Windows: 0755
// for any file, which keeps no such bits).
unsigned file_mode(const std::string& path);

// The stub create takes when none is given: the diskregen beside this
// diskpack (diskregen.exe on Windows).
std::string default_stub_path();

// Why a write to fd that just failed did, errno then being error, in the
// words every host gives its cause (platform/common/reasons.h); and in
// *reader_gone whether fd is a pipe whose reader has gone ("Broken pipe"
// on both systems: Windows' C library says "Invalid argument" then).
std::string write_failure_reason(int error, int fd, bool* reader_gone);

// seconds since 1970 in UTC; false when it is out of range.
bool utc_time(int64_t seconds, struct tm* out);

// Whether the tool's text goes out in UTF-8, paths and the set's converted
// texts alike: on POSIX when the terminal takes it (host_console_is_utf8);
// on Windows always, one encoding for a console window (shown through the
// host's console output), a pipe and a file.
bool text_output_utf8();
