// The trace log.
#include "console/trace_log.h"

#include <cstdio>
#include <cstring>

#include "console/catalogue.h"
#include "platform/platform.h"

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

void format_date_time(char* date, char* time) {
    HostTime t{};
    host_local_time(&t);
    snprintf(date, 16, "%02d/%02d/%02d", t.month % 100, t.day % 100, t.year % 100);
    snprintf(time, 16, "%02d:%02d:%02d", t.hour % 100, t.minute % 100, t.second % 100);
}

void compose_closing_line(RunState& rs, char* line, size_t cap) {
    char date[16];
    char time[16];
    format_date_time(date, time);
    compose_message(line, cap, msg(rs, MSG_TERMINATED), date, time);
}
