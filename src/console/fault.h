// Faults as values: a failure is recorded in rs.fault with its message
// composed, for the caller to report or to pass up; a fatal one is
// reported and ends the run.
#pragma once

#include "diskregen/run_state.h"

// Records a failure as the value {id, argument} in rs.fault and composes its
// message (its %s filled with argument) in rs.message_buffer, for the caller
// to report.  Returns -1, the usual result of a failed operation.  Never
// prompts, never ends the run.
int record_fault(RunState& rs, MessageId id, const char* argument = nullptr);

// Records the fault {id, argument}, composes its message in the run's
// language in rs.message_buffer, traces it (which may ask for the program
// diskette), prints "<program_name>: <message>" and ends the run with exit
// code 1.  argument may be rs.fault.argument.
[[noreturn]] void report_fatal(RunState& rs, MessageId id, const char* argument = nullptr);

// report_fatal of the fault recorded last (rs.fault).
[[noreturn]] void report_fault(RunState& rs);
