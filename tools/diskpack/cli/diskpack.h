// diskpack: makes, inspects and unpacks diskregen data sets, makes blank
// target images and runs a set's regeneration on the host.  The shared
// pieces of its commands.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "diskregen/records.h"

// Exit codes of every command.
constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// ---- Commands: each takes its own arguments (after the command name) -------

int command_create(int argc, char** argv);
int command_info(int argc, char** argv);
int command_extract(int argc, char** argv);
int command_blank(int argc, char** argv);
int command_run(int argc, char** argv);

// ---- Messages ----------------------------------------------------------------

// Prints "diskpack: <command>: <text>" on standard error; returns kExitFailure.
int fail(const char* command, const std::string& text);

// Prints the usage problem and a pointer to the command's help on standard
// error; returns kExitUsage.
int usage_error(const char* command, const std::string& text);

// True when arg is -h or --help.
bool is_help(const char* arg);

// For a command that takes no options: collects its positional arguments.
// Returns -1 when the command goes on; otherwise the exit code to return
// (kExitOk once help was printed, kExitUsage for an option).
int positional_arguments(const char* command, int argc, char** argv, const char* help,
                         std::vector<std::string>* positional);

// ---- Numbers -------------------------------------------------------------

// A byte count with an optional k (1,024) or M (1,048,576) suffix.  False
// when the text is not such a count or does not fit in 32 bits.
bool parse_byte_count(const char* text, uint32_t* value);

// An unsigned decimal or 0x-prefixed hexadecimal number up to max.
bool parse_unsigned(const char* text, uint64_t max, uint64_t* value);

// ---- Files -----------------------------------------------------------------

// Reads a whole file, leaving room for spare bytes more behind it.  False
// with the system's reason.
bool read_whole_file(const std::string& path, std::vector<uint8_t>* bytes, std::string* reason,
                     size_t spare = 0);

// Permission bits of an existing file (0 when it cannot be examined).
unsigned file_mode(const std::string& path);

// Writes every file or none: each goes to a temporary name beside its
// destination, and all are renamed once all are written.  modes[i] are the
// permission bits of file i.  False with "<path>: <reason>" in reason; then
// no destination has been touched by a partly written file.
bool write_files_all_or_nothing(const std::vector<std::string>& paths,
                                const std::vector<std::vector<uint8_t>>& contents,
                                const std::vector<unsigned>& modes, std::string* reason);

// PROGRAM as argument 0 of a run: a bare name would be looked up along PATH
// like a command, but here it always names a file, so it gets "./".
std::string program_argument(const std::string& program);

// The diskregen program beside this diskpack executable.
std::string default_stub_path();

// ---- Reading a set through the system's own readers ----------------------------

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

// Checks the set whose file 1 is program as diskregen would (every file's
// two CRC values and header, every block's CRC, every sector address) and
// fills out.  False with an English reason naming the file or the place.
bool read_set(const std::string& program, SetDepth depth, SetContents* out, std::string* reason);

// ---- Diskette formats ------------------------------------------------------

// The Bpb of a standard format named by its size in KB (1440, 1200, 720,
// 360, 1680).  False for any other.
bool standard_format(unsigned kilobytes, Bpb* bpb);

// The format in words, e.g. "1.44 MB, 80 x 2 x 18 x 512" (the multiplication
// sign as "×" when the terminal takes UTF-8).
std::string format_in_words(const Bpb& bpb, bool utf8);

// A formatted, empty FAT image for bpb with a fresh volume ID.  False with a
// reason when the Bpb does not describe a consistent FAT volume.
bool make_blank_image(const Bpb& bpb, uint32_t volume_id, std::vector<uint8_t>* image,
                      std::string* reason);
