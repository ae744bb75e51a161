// diskpack: messages, text, numbers and the tool's own file input and output.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "console/cp932.h"
#include "console/escape.h"
#include "diskpack.h"
#include "outputs.h"
#include "platform/common/reasons.h"
#include "platform/platform.h"
#include "test_hooks.h"
#include "tool_os.h"
#include "words.h"

void tool_write(FILE* stream, const std::string& text) {
    if (text.empty()) return;
    if (stream != stderr) {
        host_console_write(text.data(), text.size());
        return;
    }
    // Whole lines, or a progress line; the host adds the last line feed.
    std::string lines = text;
    if (lines.back() == '\n') lines.pop_back();
    host_error_line(lines.c_str());
}

void tool_print(FILE* stream, const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int n = vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string text(n > 0 ? static_cast<size_t>(n) : 0, '\0');
    if (n > 0) vsnprintf(text.data(), text.size() + 1, format, again);
    va_end(again);
    tool_write(stream, text);
}

int fail(const char* command, const std::string& text) {
    // The reason may name a file of the set or text from it.
    tool_print(stderr, "diskpack: %s: %s\n", command, escape_name(text, tool_speech().utf8).c_str());
    return kExitFailure;
}

int usage_error(const char* command, const std::string& text) {
    tool_print(stderr, "diskpack: %s: %s\n%s\n", command, escape_name(text, tool_speech().utf8).c_str(),
               say(MSG_DP_TRY_COMMAND_HELP, {command}).c_str());
    return kExitUsage;
}

std::string utf8_from_cp932(const std::string& cp932) {
    // Each CP932 byte becomes at most three UTF-8 bytes (U+FFFD), then the NUL.
    std::vector<char> out(cp932.size() * 3 + 4);
    size_t n = cp932_to_utf8(cp932.data(), cp932.size(), out.data(), out.size());
    return std::string(out.data(), n);
}

std::string terminal_text(const std::string& cp932, bool utf8_terminal) {
    return escape_controls(utf8_terminal ? utf8_from_cp932(cp932) : cp932, utf8_terminal);
}

bool parse_unsigned(const char* text, uint64_t max, uint64_t* value) {
    if (text == nullptr || *text == '\0' || *text == '-' || *text == '+') return false;
    int base = 10;
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text += 2;
        if (*text == '\0') return false;
    }
    errno = 0;
    char* end = nullptr;
    unsigned long long v = strtoull(text, &end, base);
    if (errno != 0 || end == text || *end != '\0' || v > max) return false;
    *value = v;
    return true;
}

bool parse_byte_count(const char* text, uint32_t* value) {
    std::string digits = text != nullptr ? text : "";
    // Units of 1,024 and 1,048,576 bytes, as diskette sizes are counted.
    struct Unit {
        const char* suffix;
        uint64_t bytes;
    };
    const Unit units[] = {{"KiB", 1024}, {"MiB", 1024 * 1024}, {"k", 1024}, {"K", 1024}, {"M", 1024 * 1024}};
    uint64_t unit = 1;
    for (const Unit& u : units) {
        size_t n = strlen(u.suffix);
        if (digits.size() > n && digits.compare(digits.size() - n, n, u.suffix) == 0) {
            digits.resize(digits.size() - n);
            unit = u.bytes;
            break;
        }
    }
    uint64_t v = 0;
    if (!parse_unsigned(digits.c_str(), UINT32_MAX, &v)) return false;
    if (v * unit > UINT32_MAX) return false;
    *value = static_cast<uint32_t>(v * unit);
    return true;
}

HostFile open_input(const std::string& path, uint64_t* size, std::string* reason) {
    // What stands at the name is told in its own words, as for a set's
    // files; the open then meets only a file that was regular a moment ago,
    // and refuses anything else that has taken its place.
    if (std::string problem = input_file_problem(path); !problem.empty()) {
        *reason = problem;
        return 0;
    }
    HostFile f = host_open_read(path.c_str());
    if (f != 0 && host_file_size(f, size) == 0) return f;
    *reason = say(host_file_last_error());
    host_close(f);
    return 0;
}

bool read_exactly_at(HostFile f, uint64_t offset, uint8_t* buf, size_t n) {
    return n <= UINT32_MAX && host_seek(f, offset) == 0 && host_read(f, buf, static_cast<uint32_t>(n)) == static_cast<int32_t>(n);
}

WholeFile read_whole_file(const std::string& path, std::vector<uint8_t>* bytes, std::string* reason, size_t limit,
                          size_t spare) {
    bool from_stdin = path == "-";
    if (from_stdin && tool_os_is_terminal(ToolStream::kInput)) {
        *reason = say(MSG_DP_STDIN_IS_TERMINAL);
        return WholeFile::kFailed;
    }
    uint64_t size = 0;
    HostFile f = 0;
    if (!from_stdin && (f = open_input(path, &size, reason)) == 0) return WholeFile::kFailed;
    bytes->clear();
    // A file too large is not read on: its first piece is enough for the
    // caller to name what it is.
    constexpr size_t kPiece = 64 * 1024;
    const bool regular_too_large = !from_stdin && size > limit;
    const size_t want = regular_too_large ? kPiece : limit + 1;  // one byte past the limit tells
    if (!from_stdin && !regular_too_large) bytes->reserve(static_cast<size_t>(size) + spare);
    // Read in pieces into room that grows by doubling, so that reading is
    // linear in the input (standard input has no size to reserve).
    size_t have = 0;
    bool failed = false;
    while (have < want) {
        const size_t piece = std::min(kPiece, want - have);
        if (bytes->capacity() < have + piece) bytes->reserve(std::max(2 * bytes->capacity(), have + piece) + spare);
        bytes->resize(have + piece);
        size_t n = 0;
        if (from_stdin) {
            n = fread(bytes->data() + have, 1, piece, stdin);
            if (n < piece && ferror(stdin)) {
                *reason = say(errno_reason(errno));
                failed = true;
            }
        } else {
            const int32_t got = host_read(f, bytes->data() + have, static_cast<uint32_t>(piece));
            if (got < 0) {
                *reason = say(host_file_last_error());
                failed = true;
            }
            n = got > 0 ? static_cast<size_t>(got) : 0;
        }
        have += n;
        if (failed || n < piece) break;  // the end, or a failure
    }
    bytes->resize(have);
    host_close(f);
    if (failed) return WholeFile::kFailed;
    if (regular_too_large || have > limit) {
        *reason = say(MSG_DP_MORE_THAN, {limit});
        return WholeFile::kTooLarge;
    }
    return WholeFile::kRead;
}

void buffer_standard_output() {
    static char report_buffer[1 << 20];
    if (!tool_os_is_terminal(ToolStream::kOutput)) setvbuf(stdout, report_buffer, _IOFBF, sizeof report_buffer);
}

bool close_standard_output(std::string* reason, bool* reader_gone) {
    // The host keeps the first failed write with its cause: the stream's
    // error flag outlives it, but by now errno tells nothing of it.
    if (const Reason* failed = host_console_output_failure()) {
        *reader_gone = failed->id == shared_reason(SharedCause::kBrokenPipe);
        *reason = say(MSG_DP_STANDARD_OUTPUT_FAILED, {said(say(*failed))});
        return false;
    }
    std::string why;
    if (tool_os_close_output(&why, reader_gone)) return true;
    *reason = say(MSG_DP_STANDARD_OUTPUT_FAILED, {said(why)});
    return false;
}

int run_tool_command(int (*command)(int, char**), int argc, char** argv, bool buffer_output) {
    const char* name = argv[0];
    if (buffer_output) buffer_standard_output();
    int result;
    try {
        result = command(argc, argv);
    } catch (const std::bad_alloc&) {
        // Sets, images and their streams are held whole in memory.
        result = fail(name, say(MSG_DP_NO_MEMORY));
    }
    // What a command printed is only reported once it has reached its file.
    std::string reason;
    bool reader_gone = false;
    if (!close_standard_output(&reason, &reader_gone)) return reader_gone ? kExitReaderGone : fail(name, reason);
    return result;
}

std::string escape_name(const std::string& text, bool utf8) {
    std::string out;
    for (char c : escape_controls(text, utf8)) {
        if (c == '\n')
            out += "\\x0a";
        else if (c == '\t')
            out += "\\x09";
        else
            out += c;
    }
    return out;
}

std::string escape_controls(const std::string& text, bool utf8) {
    std::string out(text.size() * kEscapeGrowth + 1, '\0');
    out.resize(escape_text(out.data(), out.size(), text.data(), text.size(), EscapeRule{utf8, true, true, true}));
    return out;
}

namespace {

// The write locks on the existing files about to be replaced or removed.
struct Locks {
    std::vector<HostFile> held;
    ~Locks() {
        for (HostFile f : held) host_close(f);
    }
};

// Takes the lock of path when a regular file is there.  False with the
// reason when a run holds it.  A file that cannot be opened for writing
// cannot be a run's target either (a run opens its target so), and is
// replaced as before.
bool lock_existing(const std::string& path, Locks* locks, std::string* reason) {
    if (!is_regular_file(path)) return true;
    bool busy = false;
    Reason why;
    HostFile f = host_lock_file(path.c_str(), &busy, &why);
    if (f != 0) {
        // Locked, or on a file system that keeps no locks: said once.
        static bool told = false;
        if (reason_given(why) && !told) {
            const std::string warning = say(MSG_DP_WARNING, {said(say(MSG_BECAUSE, {path, why}))});
            tool_print(stderr, "diskpack: %s\n", escape_name(warning, tool_speech().utf8).c_str());
        }
        told = told || reason_given(why);
        locks->held.push_back(f);
        return true;
    }
    if (!busy) return true;
    *reason = say_at(path, say(why));
    return false;
}

// Renames temp to path; without replace never over anything there.
bool put_in_place(const std::string& temp, const std::string& path, bool replace, std::string* reason) {
    // Checked again at the last moment: what appeared meanwhile is replaced
    // only under the same rule, and without replace never (the system
    // refuses the rename if anything is there).
    if (!output_allowed(path, replace, reason)) return false;
    std::string why;
    if (tool_os_rename(temp, path, replace, &why)) return true;
    *reason = say_at(path, why);
    return false;
}

}  // namespace

bool write_files_all_or_nothing(const std::vector<std::string>& paths,
                                const std::vector<std::vector<uint8_t>>& contents,
                                const std::vector<ToolFileMode>& modes, bool replace, std::string* reason,
                                const std::vector<std::string>& stale) {
    for (const std::string& p : paths)
        if (!output_allowed(p, replace, reason)) return false;
    Locks locks;
    for (const std::vector<std::string>* list : {&paths, &stale})
        for (const std::string& p : *list)
            if (!lock_existing(p, &locks, reason)) return false;

    host_catch_interruptions();
    std::vector<std::string> temps;
    auto give_up = [&temps]() {
        for (const std::string& t : temps)
            if (!t.empty()) tool_os_remove(t);
        host_release_interruptions();
        return false;
    };
    for (size_t i = 0; i < paths.size(); ++i) {
        std::string temp;
        std::string why;
        ToolFile file;
        if (!tool_os_create_temp(paths[i], &file, &temp, &why)) {
            *reason = say_at(paths[i], why);
            return give_up();
        }
        temps.push_back(temp);
        bool ok = tool_os_write(file, contents[i].data(), contents[i].size(), &why);
        if (!ok)
            tool_os_close(file);
        else
            ok = tool_os_finish_file(file, modes[i], &why);  // closes it
        if (!ok) {
            *reason = say_at(paths[i], why);
            return give_up();
        }
        if (host_interruption() != 0) {
            *reason = say_at(paths[i], say(MSG_DP_INTERRUPTED));
            return give_up();
        }
    }
    test_pause("written");
    if (host_interruption() != 0) {
        *reason = say_at(paths[0], say(MSG_DP_INTERRUPTED));
        return give_up();
    }

    // From here on the renames are not taken back; a failure leaves the
    // old set, or no file 1.
    auto stop = [&](size_t from) {
        for (size_t j = from; j < temps.size(); ++j) tool_os_remove(temps[j]);
        temps.clear();
        host_release_interruptions();
        return false;
    };
    const bool companions_change = paths.size() > 1 || !stale.empty();
    if (replace && companions_change && is_regular_file(paths[0])) {
        // The old set loses its file 1 before any of its companions changes.
        std::string why;
        if (!tool_os_remove(paths[0], &why)) {
            *reason = say_at(paths[0], say(MSG_DP_CANNOT_REMOVE_OLD, {said(why)}));
            return stop(0);
        }
        test_pause("old-file-1-removed");
    }
    for (size_t i = 1; i < paths.size(); ++i) {
        if (!put_in_place(temps[i], paths[i], replace, reason)) {
            tool_os_remove(temps[0]);
            return stop(i);
        }
        temps[i].clear();
        test_pause("companion-placed");
    }
    for (const std::string& p : stale) {
        std::string why;
        if (!tool_os_remove(p, &why)) {
            *reason = say_at(p, say(MSG_DP_CANNOT_REMOVE, {said(why)}));
            return stop(0);
        }
        test_pause("stale-removed");
    }
    if (!put_in_place(temps[0], paths[0], replace, reason)) return stop(0);
    host_release_interruptions();
    return true;
}

bool write_image_file(const std::string& path, std::vector<uint8_t> image, bool replace, std::string* reason) {
    std::vector<std::vector<uint8_t>> contents;
    contents.push_back(std::move(image));
    return write_files_all_or_nothing({path}, contents, {ToolFileMode{}}, replace, reason);
}

bool image_to_stdout(const std::string& path) { return path == "-"; }

bool image_output_allowed(const std::string& path, bool force, std::string* reason) {
    if (!image_to_stdout(path)) return output_allowed(path, force, reason);
    if (host_standard_output_was_closed()) {
        *reason = say(MSG_DP_STDOUT_CLOSED);
        return false;
    }
    if (tool_os_is_terminal(ToolStream::kOutput)) {
        *reason = say(MSG_DP_STDOUT_IS_TERMINAL);
        return false;
    }
    return true;
}

bool write_image_output(const std::string& path, std::vector<uint8_t> image, bool force, std::string* reason) {
    if (!image_to_stdout(path)) return write_image_file(path, std::move(image), force, reason);
    fflush(stdout);
    bool reader_gone = false;
    std::string why;
    if (tool_os_write_output(image.data(), image.size(), &why, &reader_gone)) return true;
    *reason = say(MSG_DP_STANDARD_OUTPUT_FAILED, {said(why)});
    if (reader_gone) exit(kExitReaderGone);
    return false;
}

std::string program_argument(const std::string& program) {
    return program.find_first_of(kToolPathSeparators) == std::string::npos ? "./" + program : program;
}
