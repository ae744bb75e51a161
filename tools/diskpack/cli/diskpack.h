// diskpack: makes, inspects and unpacks diskregen data sets, makes blank
// target images and runs a set's regeneration on the host.  The shared
// pieces of its commands.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "diskregen/records.h"
#include "platform/platform.h"
#include "tool_os.h"
#include "words.h"

// Exit codes of every command.
constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
// Standard output's reader went away (a closed pipe, as with | head): the
// command ends at once and says nothing, as SIGPIPE ends it on POSIX,
// whose shells show this status for it (128 + 13).
constexpr int kExitReaderGone = 141;

// ---- Commands: each takes its own arguments, argv[0] its own name -----------

int command_create(int argc, char** argv);
int command_info(int argc, char** argv);
int command_extract(int argc, char** argv);
int command_blank(int argc, char** argv);
int command_run(int argc, char** argv);
int command_verify(int argc, char** argv);

// ---- Salvage: info --salvage and extract --salvage -------------------------

struct SalvageRequest {
    bool requested = false;    // --salvage given
    std::string program;
    std::string image;         // "" for info: no image written; "-" standard output
    bool json = false;
    bool force = false;        // image may replace a regular file
    bool have_format = false;  // format: the layout to use when the stream's is lost
    Bpb format{};
    bool fill_given = false;
    uint8_t fill = 0;          // byte of every lost sector
};

// The long options of the salvage forms, for a command's option table:
// --salvage, --format FORMAT and, for extract, --fill BYTE.
#define DISKPACK_SALVAGE_OPTIONS                                                  \
    {"salvage", no_argument, nullptr, 'S'}, {"format", required_argument, nullptr, 'F'}
#define DISKPACK_FILL_OPTION {"fill", required_argument, nullptr, 'b'}

// Takes getopt_long's result c with its value arg into q when c is one of
// the salvage options.  0 when taken, -1 when c is none of them, kExitUsage
// (after the usage error) for a value it cannot take.
int salvage_option(const char* command, int c, const char* arg, SalvageRequest* q);

// Salvages q.program (and writes q.image when given, never over a file
// unless q.force), then prints the report, or with q.json the same as one
// JSON object, on standard output (standard error when the image goes to
// standard output).  kExitOk when every sector came through whole,
// kExitFailure when any is lost or suspect or nothing could be laid out
// (the reason on standard error).
int run_salvage(const char* command, const SalvageRequest& q);

// ---- Output ----------------------------------------------------------------
// Everything the tool prints goes out through the host's console, as the
// program's dialogue does: standard output by host_console_write, standard
// error by host_error_line, so that a Windows console window is shown the
// tool's UTF-8 (tool_os_text_utf8) as characters, whatever its code page.

// Writes text to stream, stdout or stderr (to standard error whole lines,
// or a progress line that ends in a carriage return).
void tool_write(FILE* stream, const std::string& text);

// tool_write of what format and its arguments make, printf-style (the C
// library's, which mingw-w64 makes GNU's, %zu included).
#ifdef __MINGW32__
#define DISKPACK_PRINTF_FORMAT gnu_printf
#else
#define DISKPACK_PRINTF_FORMAT printf
#endif
void tool_print(FILE* stream, const char* format, ...) __attribute__((format(DISKPACK_PRINTF_FORMAT, 2, 3)));

// ---- Messages ----------------------------------------------------------------

// Prints "diskpack: <command>: <text>" on standard error; returns kExitFailure.
int fail(const char* command, const std::string& text);

// Prints the usage problem and a pointer to the command's help on standard
// error; returns kExitUsage.
int usage_error(const char* command, const std::string& text);

// ---- Text ------------------------------------------------------------------

// CP932 text (a script line) in UTF-8, through cp932_to_utf8: a byte that
// does not convert becomes U+FFFD; without the host's converter the bytes
// stay as they are.
std::string utf8_from_cp932(const std::string& cp932);

// CP932 text as the terminal shows it: in UTF-8 when utf8_terminal, else
// as it is; control characters escaped (escape_controls).
std::string terminal_text(const std::string& cp932, bool utf8_terminal);

// text with every control character but tab and line feed (C0, DEL and,
// in UTF-8, U+0080 to U+009F; else a byte 0x80 to 0x9F that does not lead
// a CP932 character) shown as \xHH, so that text from a set or a file name
// cannot drive the terminal.  utf8 says how text is encoded: UTF-8, or the
// bytes of a terminal that is not (CP932 then).  In UTF-8 every other
// character stays as it is, but the marks that reorder the text around
// them, U+202A to U+202E and U+2066 to U+2069, shown as \uHHHH, and a
// byte that is no UTF-8, shown as \xHH.
std::string escape_controls(const std::string& text, bool utf8);

// One line of a report or a message (a name, a path, a reason that names
// files) as escape_controls shows it, and with its tabs and line feeds
// escaped too (\x09, \x0a), so that a name can neither drive the terminal
// nor make one record of a report look like two.
std::string escape_name(const std::string& text, bool utf8);

// ---- Numbers -------------------------------------------------------------

// A byte count with an optional k, K or KiB (1,024) or M or MiB (1,048,576)
// suffix.  False
// when the text is not such a count or does not fit in 32 bits.
bool parse_byte_count(const char* text, uint32_t* value);

// An unsigned decimal or 0x-prefixed hexadecimal number up to max.
bool parse_unsigned(const char* text, uint64_t max, uint64_t* value);

// ---- Files -----------------------------------------------------------------

// Every file the tool reads, it reads through the host's reader
// (host_open_read), as the program reads its set: a regular file alone,
// never waited on, its name found in any case.

// Opens the regular file at path (its name in any case, as the program
// finds it) for reading, with its size in *size.  0 with the reason in
// *reason: what stands at the name (input_file_problem), else the host's
// (host_file_last_error: "cannot open: ...").
HostFile open_input(const std::string& path, uint64_t* size, std::string* reason);

// Reads exactly n bytes at offset of f.
bool read_exactly_at(HostFile f, uint64_t offset, uint8_t* buf, size_t n);

// How read_whole_file ended.
enum class WholeFile {
    kRead,      // bytes holds the whole input
    kFailed,    // the system's reason
    kTooLarge,  // the input goes past the limit
};

// Reads a whole file of at most limit bytes, in pieces, leaving room for
// spare bytes more behind it; "-" reads standard input to its end.
// kFailed with the system's reason; kTooLarge with "more than LIMIT bytes"
// once the input goes past limit, bytes then holding its first part
// (standard input is read no further, a larger regular file only its first
// 64 KiB).
WholeFile read_whole_file(const std::string& path, std::vector<uint8_t>* bytes, std::string* reason, size_t limit,
                          size_t spare = 0);

// Makes standard output, when it is no terminal, keep up to 1 MiB before
// it writes: a report then goes out in one piece at close_standard_output,
// and a failed write is told with its reason (one that fails earlier
// leaves only the stream's error flag).
void buffer_standard_output();

// Flushes standard output and closes a copy of it, the last thing every
// command does: true when everything written to it reached its file.  False with
// "standard output: <the system's reason>", and *reader_gone when its
// reader had gone (a closed pipe).
bool close_standard_output(std::string* reason, bool* reader_gone);

// Runs a command's procedure on its arguments (argv[0] the command's name)
// as the command line runs every command: its output held back
// (buffer_standard_output) when buffer_output, a failed allocation told as
// "not enough memory", and a failure told when what it printed did not
// reach its file (close_standard_output), or nothing and kExitReaderGone
// when the reader of standard output had gone.  Returns its exit code.
int run_tool_command(int (*command)(int, char**), int argc, char** argv, bool buffer_output);

// Writes a set's files (paths[0] its file 1) whole or not at all, so that
// at every moment the folder holds the old set, the new set or no file 1:
// each file goes to a temporary name beside its destination; then, with
// the interruptions held back (host_catch_interruptions: POSIX's INT, TERM
// and HUP, Windows' Ctrl-C and closed console), an old file 1 goes first
// when companions change,
// the companions are renamed into place, the files of stale (companions of
// an old set beyond the new count) are removed, and file 1 comes last.  A
// signal that arrives before the renames begin discards the temporaries
// and then ends the process; one during the renames ends it once they are
// done (host_release_interruptions).  modes[i] are the permissions of
// file i.  An existing
// destination is replaced only when replace is set and only when it is a
// regular file (output_allowed), and only when no run holds its write lock
// (host_lock_file, kept until the new file is in place).  False with
// "<path>: <reason>" in reason; then no destination has been touched by a
// partly written file.
bool write_files_all_or_nothing(const std::vector<std::string>& paths,
                                const std::vector<std::vector<uint8_t>>& contents,
                                const std::vector<ToolFileMode>& modes, bool replace, std::string* reason,
                                const std::vector<std::string>& stale = {});

// A diskette image written to path as write_files_all_or_nothing writes a
// file, as a plain file; image is taken over, not copied.
bool write_image_file(const std::string& path, std::vector<uint8_t> image, bool replace, std::string* reason);

// True when an image's output path is "-", standard output.
bool image_to_stdout(const std::string& path);

// Whether an image may go to path, checked before the work that makes it:
// standard output is refused when it is a terminal, a file as
// output_allowed says.  False with the reason.
bool image_output_allowed(const std::string& path, bool force, std::string* reason);

// Writes image to path: to standard output (its stdio buffer flushed
// first) for "-", else by write_image_file.  False with the reason
// ("standard output: " and the system's words, or write_image_file's).
// A standard output whose reader has gone ends the process quietly with
// kExitReaderGone.
bool write_image_output(const std::string& path, std::vector<uint8_t> image, bool force, std::string* reason);

// PROGRAM as argument 0 of a run: a bare name would be looked up along PATH
// like a command, but here it always names a file, so it gets "./".
std::string program_argument(const std::string& program);

// ---- Reading a set through the system's own readers ----------------------------

struct RunState;

// Makes rs the record of a run that shows nothing, for the core's own
// readers to run on: all zeros, as a program starts (a zero-filled Reason
// holds none), so that each read of many in one process (the page) starts
// alike; the English catalogue; the console silent, so that every PAUSE
// passes at once.
void start_quiet_run(RunState& rs);

struct SetFile {
    std::string path;
    uint32_t size;          // bytes of the whole file
    uint32_t message_size;  // its message section
    uint32_t data_size;     // its share of the data stream
};

struct SetContents {
    std::vector<SetFile> files;
    uint32_t set_time = 0;
    uint16_t key = 0;
    uint32_t block_count = 0;   // blocks of the stream, all checked (kWhole only)
    uint64_t stream_bytes = 0;  // the data stream as stored (key words included)
    Bpb bpb{};
    std::vector<uint8_t> image;   // the raw diskette image, when asked for
    std::vector<uint8_t> script;  // the message section of file 1
};

// How much of a set read_set decodes.
enum class SetDepth {
    kFormatOnly,  // checks every file, decodes up to the diskette's Bpb
    kWhole,       // checks everything and assembles the raw image
};

// What is wrong with a set, for a script: a stable code (the program's
// message: "crc_error", "io_error", "cannot_open", "not_found",
// "not_of_this_set", "missing_file", "format_error", "no_memory",
// "no_data_set"; or the reader's: "not_a_set", "no_image",
// "not_a_diskette_image", "image_header_cut", "format_not_writable",
// "sector_missing", "sector_misplaced", "sector_cut"), the file of the set
// it concerns (1 to 10, 0 for none), the block of the data stream (from 1,
// 0 for none), and the reason in words.
struct SetProblem {
    std::string code;
    unsigned file = 0;
    unsigned block = 0;
    std::string text;
};

// Checks the set whose file 1 is program as diskregen would (every file's
// two CRC values and header, every block's CRC, every sector address) and
// fills out.  False with an English reason naming the file or the place,
// its paths as program names them (the folder as given), and with the
// same in *problem when problem is not null.  out->files then lists the
// files whose check passed before the fault.
bool read_set(const std::string& program, SetDepth depth, SetContents* out, std::string* reason,
              SetProblem* problem = nullptr);

// Whether the file at path can be file 1 of a set at all, from its size,
// its trailer and its header alone (no CRC is computed): a file that is no
// data set at all is told so, not reported as damaged.  False with
// "<path>: not a diskregen data set: <why>" in reason.
bool looks_like_a_set(const std::string& path, std::string* reason);
