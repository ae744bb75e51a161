// Recording faults and reporting the fatal ones.
#include "console/fault.h"

#include <cstdarg>
#include <cstdio>

#include "console/catalogue.h"
#include "console/cp932.h"
#include "console/exit.h"
#include "console/interruption.h"
#include "console/output.h"
#include "console/prompt.h"
#include "console/trace_log.h"
#include "diskregen/text.h"

int record_fault(RunState& rs, MessageId id, const char* argument) {
    rs.fault.recorded = true;
    rs.fault.id = id;
    rs.fault.cause[0] = '\0';
    rs.fault.block = 0;
    if (argument != rs.fault.argument) copy_text(rs.fault.argument, sizeof rs.fault.argument, argument);
    compose_with_host_text(rs.message_buffer, sizeof rs.message_buffer, msg(rs, id), rs.fault.argument);
    return -1;
}

int note_fault_cause(RunState& rs, const char* path, const char* format, ...) {
    // Room for a second path: a block across two files names both.
    char cause[kPathMax + 256];
    va_list args;
    va_start(args, format);
    vsnprintf(cause, sizeof cause, format, args);
    va_end(args);
    copy_text(rs.fault.cause, sizeof rs.fault.cause, path);
    append_text(rs.fault.cause, sizeof rs.fault.cause, ": ");
    append_text(rs.fault.cause, sizeof rs.fault.cause, cause);
    return -1;
}

void report_fatal(RunState& rs, MessageId id, const char* argument) {
    record_fault(rs, id, argument);
    report_fault(rs);
}

void report_fault(RunState& rs) {
    compose_with_host_text(rs.message_buffer, sizeof rs.message_buffer, msg(rs, rs.fault.id), rs.fault.argument);
    ensure_program_diskette_for_log(rs);
    trace_log_write(rs, rs.message_buffer);
    if (rs.fault.cause[0] != '\0' && !rs.console_silent) {
        error_line(rs, rs.fault.cause);
        char cause[sizeof rs.fault.cause * 4];
        copy_escaped(cause, sizeof cause, rs.fault.cause);
        trace_log_write(rs, cause);
        trace_log_write(rs, "\n");
    }
    char name[kNameMax];
    host_text_to_cp932(rs.program_name, name, sizeof name);
    char line[kNameMax * 4 + 2 + kMessageBufferSize];
    copy_escaped(line, sizeof line, name);
    append_text(line, sizeof line, ": ");
    append_text(line, sizeof line, rs.message_buffer);
    console_print(rs, line);
    report_diskette_left(rs);
    terminate_run(rs, 1);
}
