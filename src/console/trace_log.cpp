// The trace log.
#include "console/trace_log.h"

#include <cstring>

#include "console/catalogue.h"
#include "console/output.h"
#include "console/prompt.h"
#include "console/text.h"
#include "platform/platform.h"

void ensure_program_diskette_for_log(RunState& rs) {
    // A run that a signal or a lost standard output ends asks for nothing more.
    if (!rs.debug_enabled || rs.interrupted_by != 0 || rs.output_failed) return;
    char description[kSourceDisketteTextSize];
    compose_message(description, sizeof description, msg(rs, MSG_PROGRAM_DISKETTE),
                    rs.program_file_name);
    ensure_diskette(rs, rs.source_drive, kCodeProgram, description);
}

void trace_log_path(const RunState& rs, char* out, size_t cap) {
    copy_text(out, cap, rs.program_dir);
    append_text(out, cap, rs.program_name);
    append_text(out, cap, ".LOG");
}

namespace {

// Writes n bytes to the log; a write that fails (a full disk) closes it, so
// that the log ends where it broke rather than going on with holes, and
// says so once.
void write_log(RunState& rs, const char* bytes, size_t n) {
    if (rs.trace_stream == 0 || n == 0) return;
    char reason[128];
    if (host_write(rs.trace_stream, bytes, static_cast<uint32_t>(n), reason, sizeof reason) == 0) return;
    host_close(rs.trace_stream);
    rs.trace_stream = 0;
    char line[kPathMax + 192];
    copy_text(line, sizeof line, "cannot write trace log ");
    char path[kPathMax];
    trace_log_path(rs, path, sizeof path);
    append_text(line, sizeof line, path);
    append_text(line, sizeof line, ": ");
    append_text(line, sizeof line, reason);
    append_text(line, sizeof line, "; the run goes on without it");
    error_line(rs, line);
}

}  // namespace

void trace_log_write(RunState& rs, const char* text) {
    if (!rs.debug_enabled || rs.trace_stream == 0) return;
    // The log is a DOS text file: every line feed is stored as CR LF.
    const char* start = text;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p != '\n') continue;
        write_log(rs, start, static_cast<size_t>(p - start));
        write_log(rs, "\r\n", 2);
        start = p + 1;
    }
    write_log(rs, start, strlen(start));
}
