// Recording faults and reporting the fatal ones.
#include "console/fault.h"

#include <cstring>

#include "console/catalogue.h"
#include "console/cp932.h"
#include "console/exit.h"
#include "console/interruption.h"
#include "console/output.h"
#include "console/prompt.h"
#include "console/trace_log.h"
#include "diskregen/text.h"

// Starts a fault afresh, so note_fault_cause and note_fault_reason must come after it: a cause
// noted earlier is cleared here.
int record_fault(RunState& rs, MessageId id, const char* argument) {
    rs.fault.recorded = true;
    rs.fault.id = id;
    rs.fault.cause_path[0] = '\0';
    reason_clear(&rs.fault.cause);
    rs.fault.block = 0;
    // report_fatal may pass the stored argument back in; it is then already in place and is not
    // copied onto itself.
    if (argument != rs.fault.argument) copy_text(rs.fault.argument, sizeof rs.fault.argument, argument);
    // Composed from the stored copy, which report_fault uses again, so both texts come from the
    // same argument even if the caller's is gone by then.
    compose_with_host_text(rs.message_buffer, sizeof rs.message_buffer, msg(rs, id), rs.fault.argument);
    return -1;
}

int note_fault_cause(RunState& rs, const char* path, MessageId cause, std::initializer_list<ReasonPart> values) {
    copy_text(rs.fault.cause_path, sizeof rs.fault.cause_path, path);
    reason_make(&rs.fault.cause, cause, values);
    return -1;
}

int note_fault_reason(RunState& rs, const char* path, const Reason& cause) {
    copy_text(rs.fault.cause_path, sizeof rs.fault.cause_path, path);
    // memcpy must not be given overlapping objects, so a cause that is already the fault's own is
    // left where it is.
    if (&cause != &rs.fault.cause) memcpy(&rs.fault.cause, &cause, sizeof cause);
    return -1;
}

size_t compose_fault_cause(const RunState& rs, char* dst, size_t cap, TextForm form) {
    // Set before the early return, so a caller that prints dst without checking the length gets an
    // empty text.
    if (cap > 0) dst[0] = '\0';
    if (!reason_given(rs.fault.cause)) return 0;
    // "PATH: cause": the path as the host has it, then the cause.
    MessageValue values[kReasonValues + 2];
    // The path takes the first place and the reason's own values follow from values + 1, hence
    // count + 1 below.
    values[0] = MessageValue{MessageValue::Kind::kHostText, rs.fault.cause_path, MSG_COUNT, 0};
    const int count = reason_as_values(rs.fault.cause, values + 1);
    return compose_values(dst, cap, MSG_BECAUSE, values, count + 1, form);
}

void report_fatal(RunState& rs, MessageId id, const char* argument) {
    record_fault(rs, id, argument);
    report_fault(rs);
}

void report_fault(RunState& rs) {
    // Composed again from rs.fault because message_buffer is shared and may have been overwritten
    // since record_fault.
    compose_with_host_text(rs.message_buffer, sizeof rs.message_buffer, msg(rs, rs.fault.id), rs.fault.argument);
    ensure_program_diskette_for_log(rs);
    trace_log_write(rs, rs.message_buffer);
    if (reason_given(rs.fault.cause) && !rs.console_silent) {
        char cause[kReasonTextSize * 4];
        // One buffer serves twice, since standard error and the log may need different forms: the
        // first text must be out before the second is composed.
        compose_fault_cause(rs, cause, sizeof cause, run_text_form(rs));
        error_line(rs, cause);
        compose_fault_cause(rs, cause, sizeof cause, log_text_form(rs));
        trace_log_write(rs, cause);
        trace_log_write(rs, "\n");
    }
    char name[kNameMax];
    // The message is CP932 and console_print expects CP932, so the name is brought to it before
    // the two are joined.
    host_text_to_cp932(rs.program_name, name, sizeof name);
    char line[kNameMax * 4 + 2 + kMessageBufferSize];
    copy_escaped(line, sizeof line, name);
    append_text(line, sizeof line, ": ");
    append_text(line, sizeof line, rs.message_buffer);
    console_print(rs, line);
    report_diskette_left(rs);
    // Comes last because terminate_run composes the closing line over message_buffer, which the
    // steps above still read.
    terminate_run(rs, 1);
}
