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
            return nullptr;
    }
}

}  // namespace

bool diskette_left(const RunState& rs, Reason* line) {
    reason_clear(line);
    const unsigned count = rs.track_count;
    // A write that failed or was cut short may have changed some of its
    // sectors (and, through a cache block it shares, of the track before).
    Reason doubt;
    if (rs.write_in_doubt) reason_make(&doubt, MSG_LEFT_IN_DOUBT, {rs.doubt_cylinder, rs.doubt_head});
    if (rs.tracks_written == 0) {
        if (!rs.write_in_doubt) return false;
        reason_make(line, MSG_LEFT_NONE_WHOLE, {doubt});
    } else if (rs.tracks_written < rs.track_count) {
        if (rs.write_in_doubt)
            reason_make(line, MSG_LEFT_UP_TO_IN_DOUBT,
                        {rs.last_cylinder, rs.last_head, rs.tracks_written, count, doubt});
        else
            reason_make(line, MSG_LEFT_UP_TO, {rs.last_cylinder, rs.last_head, rs.tracks_written, count});
    } else if (rs.track_differs) {
        reason_make(line, MSG_LEFT_TRACK_DIFFERS, {count, rs.differs_cylinder, rs.differs_head});
    } else if (rs.diskette_replaced) {
        // The tracks reached the file that was at the path; that file is
        // not the one there now.
        reason_make(line, MSG_LEFT_REPLACED, {count});
    } else if (!rs.diskette_done) {
        // Only the last flush stands between the last track and the end.
        reason_make(line, MSG_LEFT_NOT_FLUSHED, {count});
    } else {
        reason_make(line, MSG_LEFT_ALL, {count});
    }
    return true;
}

void report_diskette_left(RunState& rs) {
    Reason left;
    if (!diskette_left(rs, &left)) return;
    error_reason_line(rs, left);
    char line[512];
    compose_reason(line, sizeof line - 1, left, log_text_form(rs));
    append_text(line, sizeof line, "\n");
    trace_log_write(rs, line);
}

namespace {

// No one sees the dialogue once standard output fails: the run ends as an
// interrupted one does, with a stop's exit code.
void check_output(RunState& rs) {
    const Reason* lost = host_console_output_failure();
    if (lost == nullptr) return;
    rs.output_failed = true;
    const Reason failed = reason_of(MSG_OUTPUT_FAILED, {*lost});
    error_reason_line(rs, failed);
    char line[kMessageBufferSize];
    compose_reason(line, sizeof line - 1, failed, log_text_form(rs));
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
    char name[64];
    if (const char* named = signal_name(sig))
        copy_text(name, sizeof name, named);
    else
        entry_in_form(name, sizeof name, MSG_WORD_SIGNAL, log_text_form(rs));
    compose_message(line, sizeof line, msg(rs, MSG_INTERRUPTED), name);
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
