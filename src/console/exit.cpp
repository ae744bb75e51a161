// The way out of a run.
#include "console/exit.h"

#include "console/interruption.h"
#include "console/output.h"
#include "console/prompt.h"
#include "console/trace_log.h"
#include "platform/platform.h"

// Ends a run in a fixed order: free the work buffer, compose the closing line, ask for the log's
// diskette, then hand over to leave_run, which does not prompt.
void terminate_run(RunState& rs, int code) {
    if (rs.work_buffer != nullptr) {
        host_far_free(rs.work_buffer);
        rs.work_buffer = nullptr;
    }
    // Composed before the diskette prompt, so the time in it does not include that wait.
    compose_closing_line(rs, rs.message_buffer, sizeof rs.message_buffer);
    // message_buffer outlives the prompt: ensure_diskette leaves it alone.
    ensure_program_diskette_for_log(rs);
    leave_run(rs, code, rs.message_buffer);
}

void stop_at_answer(RunState& rs) {
    if (!rs.console_silent) error_entry_line(rs, rs.input_ended ? MSG_STOPPED_AT_END_OF_INPUT : MSG_STOPPED_AT_ANSWER);
    terminate_run(rs, 1);
}
