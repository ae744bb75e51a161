// The trace log.
#include "console/trace_log.h"

#include <cstdio>
#include <cstring>

#include "console/catalogue.h"
#include "console/output.h"
#include "diskregen/text.h"
#include "platform/platform.h"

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
    Reason reason;
    if (host_write(rs.trace_stream, bytes, static_cast<uint32_t>(n), &reason) == 0) return;
    host_close(rs.trace_stream);
    rs.trace_stream = 0;
    char path[kPathMax];
    trace_log_path(rs, path, sizeof path);
    error_entry_line(rs, MSG_LOG_CANNOT_WRITE, {path, reason});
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

void format_date_time(char* date, char* time) {
    HostTime t{};
    host_local_time(&t);
    snprintf(date, 16, "%02d/%02d/%02d", t.month % 100, t.day % 100, t.year % 100);
    snprintf(time, 16, "%02d:%02d:%02d", t.hour % 100, t.minute % 100, t.second % 100);
}

void compose_closing_line(RunState& rs, char* line, size_t cap) {
    // Only the log shows it: the clock (and the time zone's file) is not
    // read for a run that keeps none.
    if (rs.trace_stream == 0) {
        if (cap > 0) line[0] = '\0';
        return;
    }
    char date[16];
    char time[16];
    format_date_time(date, time);
    compose_message(line, cap, msg(rs, MSG_TERMINATED), date, time);
}
