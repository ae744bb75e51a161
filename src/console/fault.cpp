// Recording faults and reporting the fatal ones.
#include "console/fault.h"

#include "console/catalogue.h"
#include "console/exit.h"
#include "console/output.h"
#include "console/text.h"
#include "console/trace_log.h"

int record_fault(RunState& rs, MessageId id, const char* argument) {
    rs.fault.recorded = true;
    rs.fault.id = id;
    if (argument != rs.fault.argument) copy_text(rs.fault.argument, sizeof rs.fault.argument, argument);
    compose_message(rs.message_buffer, sizeof rs.message_buffer, msg(rs, id), rs.fault.argument);
    return -1;
}

void report_fatal(RunState& rs, MessageId id, const char* argument) {
    record_fault(rs, id, argument);
    ensure_program_diskette_for_log(rs);
    trace_log_write(rs, rs.message_buffer);
    char line[kNameMax + 2 + kMessageBufferSize];
    copy_text(line, sizeof line, rs.program_name);
    append_text(line, sizeof line, ": ");
    append_text(line, sizeof line, rs.message_buffer);
    console_print(rs, line);
    terminate_run(rs, 1);
}

void report_fault(RunState& rs) { report_fatal(rs, rs.fault.id, rs.fault.argument); }
