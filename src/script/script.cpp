// The message script.  The section is read front to back through one fixed
// buffer, refilled from the program's file whenever fewer unread bytes are
// left than the longest valid line, so a valid line is always whole when it
// is looked at.  The buffer has one byte more than it ever fills, and a NUL
// is kept right after the bytes read in: a text is handed out as a pointer
// into the buffer, and even a line without its own NUL ends there.
#include "script/script.h"

#include <cstring>

#include "console/catalogue.h"
#include "console/fault.h"
#include "console/prompt.h"
#include "platform/platform.h"

namespace {

constexpr char kPrologKeyword[] = "PROLOG";
constexpr char kEpilogKeyword[] = "EPILOG";
constexpr char kPauseKeyword[] = "PAUSE";

// True when the line of line_len bytes at line starts with keyword.
bool starts_with(const uint8_t* line, size_t line_len, const char* keyword) {
    size_t n = strlen(keyword);
    return line_len >= n && memcmp(line, keyword, n) == 0;
}

// Keeps the unread bytes, moved to the front, and reads the section on
// behind them.  A failed read stops the run.
void refill(RunState& rs) {
    size_t kept = static_cast<size_t>(rs.script_end - rs.script_next);
    if (kept > 0) memmove(rs.script_buffer, rs.script_next, kept);
    int32_t got = read_message_chunk(rs, rs.script_buffer + kept, static_cast<uint16_t>(kScriptBufferSize - kept));
    if (got < 0) report_fault(rs);
    if (got == 0) rs.script_exhausted = true;
    rs.script_next = rs.script_buffer;
    rs.script_end = rs.script_buffer + kept + got;
    *rs.script_end = 0;
}

}  // namespace

int load_message_section(RunState& rs, const DataFileLayout& program_file) {
    rs.script_buffer = static_cast<uint8_t*>(host_far_alloc(kScriptBufferSize + 1));
    if (rs.script_buffer == nullptr) return record_fault(rs, MSG_NO_MEMORY);
    rs.script_file_pos = program_file.message_start;
    rs.script_file_end = program_file.message_end;
    int32_t got = read_message_chunk(rs, rs.script_buffer, static_cast<uint16_t>(kScriptBufferSize));
    if (got < 0) report_fault(rs);
    rs.script_exhausted = got == 0;
    rs.script_next = rs.script_buffer;
    rs.script_end = rs.script_buffer + got;
    *rs.script_end = 0;
    return 0;
}

uint32_t script_position(const RunState& rs) {
    return rs.script_file_pos - static_cast<uint32_t>(rs.script_end - rs.script_next);
}

int32_t read_message_chunk(RunState& rs, uint8_t* dest, uint16_t count) {
    if (rs.script_file_pos >= rs.script_file_end) return 0;
    uint32_t want = count;
    if (rs.script_file_end - rs.script_file_pos < want) want = rs.script_file_end - rs.script_file_pos;
    if (rs.script_memory != nullptr) {
        // The same pieces as from the file, so that the buffer is refilled
        // at the same places and a tool sees the lines as the program does.
        memcpy(dest, rs.script_memory + rs.script_file_pos, want);
        rs.script_file_pos += want;
        return static_cast<int32_t>(want);
    }
    // The description names the program's file; the description of the
    // current data file stays as it is for the data stream.
    char desc[kSourceDisketteTextSize];
    compose_with_host_text(desc, sizeof desc, msg(rs, MSG_PROGRAM_DISKETTE), rs.program_file_name);
    ensure_diskette(rs, rs.source_drive, kCodeProgram, desc);

    HostFile f = host_open_read(rs.program_path);
    if (f == 0) {
        const Reason why = host_file_last_error();
        record_fault(rs, MSG_CANNOT_OPEN, rs.program_path);
        return note_fault_reason(rs, rs.program_path, why);
    }
    if (host_seek(f, rs.script_file_pos) != 0) {
        host_close(f);
        record_fault(rs, MSG_FILE_IO_ERROR);
        return note_fault_cause(rs, rs.program_path, MSG_CAUSE_MESSAGE_SECTION,
                                {rs.script_file_pos, host_file_last_error()});
    }
    int32_t got = host_read(f, dest, want);
    host_close(f);
    if (got < 0) {
        record_fault(rs, MSG_FILE_IO_ERROR);
        return note_fault_cause(rs, rs.program_path, MSG_CAUSE_MESSAGE_SECTION,
                                {rs.script_file_pos, host_file_last_error()});
    }
    rs.script_file_pos += static_cast<uint32_t>(got);
    return got;
}

const char* next_script_text(RunState& rs, int section) {
    bool paused = false;
    for (;;) {
        if (static_cast<size_t>(rs.script_end - rs.script_next) < kScriptRefillThreshold && !rs.script_exhausted)
            refill(rs);
        if (rs.script_next == rs.script_end) return nullptr;

        // The line runs to its NUL, or to the end of the bytes read in when
        // it has none there; the guard NUL at script_end ends it then.
        uint8_t* line = rs.script_next;
        size_t unread = static_cast<size_t>(rs.script_end - line);
        const uint8_t* nul = static_cast<const uint8_t*>(memchr(line, 0, unread));
        size_t line_len = nul != nullptr ? static_cast<size_t>(nul - line) : unread;
        uint8_t* after = nul != nullptr ? line + line_len + 1 : rs.script_end;

        bool is_pause = starts_with(line, line_len, kPauseKeyword);
        if (is_pause && !paused) {
            wait_for_enter(rs, "", rs.message_buffer);
            rs.script_next = after;
            paused = true;
            continue;
        }
        bool is_prolog = starts_with(line, line_len, kPrologKeyword);
        bool is_epilog = starts_with(line, line_len, kEpilogKeyword);
        if (!is_pause && !is_prolog && !is_epilog) {
            rs.script_next = after;
            continue;
        }
        if (section != 1 && section != 2) report_fatal(rs, MSG_DATA_FORMAT_ERROR);
        if ((section == 1 && is_prolog) || (section == 2 && is_epilog)) {
            // Keyword and separator; a line that stops right after its
            // keyword has the empty text, its own NUL.
            size_t skip = sizeof kPrologKeyword;  // both keywords are six bytes, plus the separator
            if (skip > line_len) skip = line_len;
            rs.script_next = after;
            return reinterpret_cast<const char*>(line + skip);
        }
        return nullptr;
    }
}

void release_message_section(RunState& rs) {
    host_far_free(rs.script_buffer);
    rs.script_buffer = nullptr;
    rs.script_next = nullptr;
    rs.script_end = nullptr;
}
