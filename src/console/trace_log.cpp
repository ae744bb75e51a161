// The trace log.
#include "console/trace_log.h"

#include <cstring>

#include "console/catalogue.h"
#include "console/prompt.h"
#include "platform/platform.h"

void ensure_program_diskette_for_log(RunState& rs) {
    // A run that a signal ends asks for nothing more.
    if (!rs.debug_enabled || rs.interrupted_by != 0) return;
    char description[kSourceDisketteTextSize];
    compose_message(description, sizeof description, msg(rs, MSG_PROGRAM_DISKETTE),
                    rs.program_file_name);
    ensure_diskette(rs, rs.source_drive, kCodeProgram, description);
}

void trace_log_write(RunState& rs, const char* text) {
    if (!rs.debug_enabled || rs.trace_stream == 0) return;
    // The log is a DOS text file: every line feed is stored as CR LF.
    const char* start = text;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p != '\n') continue;
        if (p > start) host_write(rs.trace_stream, start, static_cast<uint32_t>(p - start));
        host_write(rs.trace_stream, "\r\n", 2);
        start = p + 1;
    }
    size_t rest = strlen(start);
    if (rest > 0) host_write(rs.trace_stream, start, static_cast<uint32_t>(rest));
}
