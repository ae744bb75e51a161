// The end of a run that asks nothing more.
#include "console/interruption.h"

#include <cstdio>

#include "console/catalogue.h"
#include "console/output.h"
#include "console/trace_log.h"
#include "diskregen/text.h"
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

bool diskette_left_text(const RunState& rs, char* line, size_t cap) {
    if (cap > 0) line[0] = '\0';
    const unsigned count = rs.track_count;
    // A write that failed or was cut short may have changed some of its
    // sectors (and, through a cache block it shares, of the track before).
    char doubt[64] = "";
    if (rs.write_in_doubt) {
        snprintf(doubt, sizeof doubt, "track %u.%u may be partly written", static_cast<unsigned>(rs.doubt_cylinder),
                 static_cast<unsigned>(rs.doubt_head));
    }
    if (rs.tracks_written == 0) {
        if (!rs.write_in_doubt) return false;
        snprintf(line, cap, "the diskette is incomplete: no track written whole; %s", doubt);
    } else if (rs.tracks_written < rs.track_count) {
        snprintf(line, cap, "the diskette is incomplete: written up to track %u.%u, %u of %u tracks%s%s",
                 static_cast<unsigned>(rs.last_cylinder), static_cast<unsigned>(rs.last_head),
                 static_cast<unsigned>(rs.tracks_written), count, doubt[0] != '\0' ? "; " : "", doubt);
    } else if (rs.track_differs) {
        snprintf(line, cap,
                 "the diskette is incomplete: all %u tracks were written, but track %u.%u does not hold what was "
                 "written to it",
                 count, static_cast<unsigned>(rs.differs_cylinder), static_cast<unsigned>(rs.differs_head));
    } else if (rs.diskette_replaced) {
        // The tracks reached the file that was at the path; that file is
        // not the one there now.
        snprintf(line, cap,
                 "the diskette image written is no longer at its path: all %u tracks went to the file that was "
                 "there, which was replaced or removed during the run",
                 count);
    } else if (!rs.diskette_done) {
        // Only the last flush stands between the last track and the end.
        snprintf(line, cap,
                 "the diskette may be incomplete: all %u tracks were written, but not all may have reached it",
                 count);
    } else {
        snprintf(line, cap, "all %u tracks of the diskette were written", count);
    }
    return true;
}

void report_diskette_left(RunState& rs) {
    char line[256];
    if (!diskette_left_text(rs, line, sizeof line)) return;
    error_line(rs, line);
    append_text(line, sizeof line, "\n");
    trace_log_write(rs, line);
}

namespace {

// No one sees the dialogue once standard output fails: the run ends as an
// interrupted one does, with a stop's exit code.
void check_output(RunState& rs) {
    const char* lost = host_console_output_failure();
    if (lost == nullptr) return;
    rs.output_failed = true;
    char line[kMessageBufferSize];
    copy_text(line, sizeof line, "standard output failed: ");
    append_text(line, sizeof line, lost);
    error_line(rs, line);
    append_text(line, sizeof line, "\n");
    trace_log_write(rs, line);
    report_diskette_left(rs);
    compose_closing_line(rs, line, sizeof line);
    leave_run(rs, 1, line);
}

}  // namespace

void check_interruption(RunState& rs) {
    if (rs.interrupted_by != 0 || rs.output_failed) return;
    const int sig = host_interruption();
    if (sig == 0) {
        check_output(rs);
        return;
    }
    rs.interrupted_by = static_cast<uint8_t>(sig);
    // The cursor may stand behind a question (and the terminal's ^C).
    if (rs.console_mid_line) host_error_line("");
    char line[kMessageBufferSize];
    compose_message(line, sizeof line, msg(rs, MSG_INTERRUPTED), signal_name(sig));
    error_message_line(rs, line);
    trace_log_write(rs, line);
    report_diskette_left(rs);
    compose_closing_line(rs, line, sizeof line);
    leave_run(rs, 128 + sig, line);
}

namespace {

// A console window made for the run alone closes the moment the run ends,
// with everything it showed: the last thing shown asks for Enter first.
// Not when the window itself was closed (SIGHUP), nor when no one sees it.
void hold_own_window(RunState& rs) {
    if (!rs.console_own_window || rs.console_silent || rs.output_failed || host_interruption() == kSignalHangUp)
        return;
    if (rs.console_mid_line) console_print(rs, "\n");
    console_print(rs, "\n");
    console_print(rs, msg(rs, MSG_CLOSE_WINDOW));
    char line[kAnswerChunk];
    host_console_read_closing_line(line, sizeof line);
}

}  // namespace

void leave_run(RunState& rs, int code, const char* closing_line) {
    if (rs.work_buffer != nullptr) {
        host_far_free(rs.work_buffer);
        rs.work_buffer = nullptr;
    }
    trace_log_write(rs, closing_line);
    if (rs.trace_stream != 0) {
        host_close(rs.trace_stream);
        rs.trace_stream = 0;
    }
    host_close_all();
    hold_own_window(rs);
    host_console_flush();
    host_exit(code);
}
