// The trace log of /debug: a DOS text file in the program's directory,
// opened by the driver (rs.trace_stream).  It lives on the program's
// diskette, so a caller that may have another diskette in that drive calls
// ensure_program_diskette_for_log before it writes.
#pragma once

#include <cstddef>

#include "diskregen/run_state.h"

// Under /debug, makes sure that the program's diskette is in its drive
// (rs.source_drive) for the trace log: asks for it with ensure_diskette
// unless it is believed to be there, which may prompt and so end the run
// on an interruption.  Asks nothing once a signal or a failed standard
// output is ending the run (rs.interrupted_by, rs.output_failed), nor
// without /debug.  Asks even when the log could
// not be opened, as a run with the log does.
void ensure_program_diskette_for_log(RunState& rs);

// The trace log's path: program_dir + program_name + ".LOG".
void trace_log_path(const RunState& rs, char* out, size_t cap);

// Under /debug, writes text to the trace log as it stands, every "\n" as
// CR LF.  A write that fails closes the log (rs.trace_stream 0) with one
// line on standard error naming it and the reason; the run goes on.  Never prompts: whether the program's diskette is in is the
// caller's step (above); a failure's reason written between two transfers
// of the target goes without it, so that no prompt stands between a failed
// write and its retry.  Does nothing without /debug or when the log could
// not be opened.
void trace_log_write(RunState& rs, const char* text);
