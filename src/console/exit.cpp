// The way out of a run.
#include "console/exit.h"

#include <cstdio>

#include "console/catalogue.h"
#include "console/output.h"
#include "console/text.h"
#include "console/trace_log.h"
#include "platform/platform.h"

namespace {

const char* signal_name(int sig) {
    switch (sig) {
        case kSignalInterrupt:
            return "SIGINT";
        case kSignalTerminate:
            return "SIGTERM";
        case kSignalHangUp:
            return "SIGHUP";
        default:
            return "a signal";
    }
}

}  // namespace

void check_interruption(RunState& rs) {
    const int sig = host_interruption();
    if (sig == 0 || rs.interrupted_by != 0) return;
    rs.interrupted_by = static_cast<uint8_t>(sig);
    char line[192];
    int n = snprintf(line, sizeof line, "interrupted by %s", signal_name(sig));
    if (n > 0 && rs.tracks_written > 0 && static_cast<size_t>(n) < sizeof line) {
        if (rs.tracks_written < rs.track_count) {
            snprintf(line + n, sizeof line - static_cast<size_t>(n),
                     "; the diskette is incomplete: written up to track %u.%u, %u of %u tracks",
                     static_cast<unsigned>(rs.last_cylinder), static_cast<unsigned>(rs.last_head),
                     static_cast<unsigned>(rs.tracks_written), static_cast<unsigned>(rs.track_count));
        } else {
            snprintf(line + n, sizeof line - static_cast<size_t>(n), "; all %u tracks of the diskette were written",
                     static_cast<unsigned>(rs.track_count));
        }
    }
    error_line(rs, line);
    append_text(line, sizeof line, "\n");
    trace_log_write(rs, line);
    terminate_run(rs, 128 + sig);
}

void format_date_time(char* date, char* time) {
    HostTime t{};
    host_local_time(&t);
    snprintf(date, 16, "%02d/%02d/%02d", t.month % 100, t.day % 100, t.year % 100);
    snprintf(time, 16, "%02d:%02d:%02d", t.hour % 100, t.minute % 100, t.second % 100);
}

void terminate_run(RunState& rs, int code) {
    if (rs.work_buffer != nullptr) {
        host_far_free(rs.work_buffer);
        rs.work_buffer = nullptr;
    }
    char date[16];
    char time[16];
    format_date_time(date, time);
    compose_message(rs.message_buffer, sizeof rs.message_buffer, msg(rs, MSG_TERMINATED), date, time);
    ensure_program_diskette_for_log(rs);
    trace_log_write(rs, rs.message_buffer);
    if (rs.trace_stream != 0) {
        host_close(rs.trace_stream);
        rs.trace_stream = 0;
    }
    host_close_all();
    host_console_flush();
    host_exit(code);
}
