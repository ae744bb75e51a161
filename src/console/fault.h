// Faults as values: a failure is recorded in rs.fault with its message
// composed, for the caller to report or to pass up; a fatal one is
// reported and ends the run.
#pragma once

#include <initializer_list>

#include "console/catalogue.h"
#include "diskregen/run_state.h"

// Records a failure as the value {id, argument} in rs.fault and composes its
// message (its %s filled with argument) in rs.message_buffer, for the caller
// to report.  Forgets the cause of an earlier fault.  Returns -1, the usual
// result of a failed operation.  Never prompts, never ends the run.
int record_fault(RunState& rs, MessageId id, const char* argument = nullptr);

// Adds to the fault just recorded why it happened, for standard error:
// in the file at path, cause (its entry and values; diskregen/reason.h),
// which the way out shows as "PATH: cause" in the run's language.  Returns
// -1, like record_fault.
int note_fault_cause(RunState& rs, const char* path, MessageId cause, std::initializer_list<ReasonPart> values = {});

// note_fault_cause of a reason made elsewhere (a host's).
int note_fault_reason(RunState& rs, const char* path, const Reason& cause);

// The fault's cause as the way out shows it, "PATH: cause", composed in
// form into dst (cap bytes, bounded, NUL-terminated); the empty text when
// the fault has none.
size_t compose_fault_cause(const RunState& rs, char* dst, size_t cap, TextForm form);

// Records the fault {id, argument} and reports it as report_fault does.
// argument may be rs.fault.argument.
[[noreturn]] void report_fatal(RunState& rs, MessageId id, const char* argument = nullptr);

// Reports the fault recorded last (rs.fault) and ends the run with exit
// code 1: composes its message in the run's language in rs.message_buffer,
// traces it (which may ask for the program diskette), writes its cause on
// standard error, prints "<program_name>: <message>", says what is left of
// the diskette once writing has begun (report_diskette_left), and leaves
// through terminate_run.
[[noreturn]] void report_fault(RunState& rs);
