// The trace log of /debug: a DOS text file in the program's directory,
// opened by the driver (rs.trace_stream).  It lives on the program's
// diskette, so a caller that may have another diskette in that drive calls
// ensure_program_diskette_for_log before it writes.
#pragma once

#include "diskregen/run_state.h"

// Under /debug, makes sure that the program's diskette is in its drive
// (rs.source_drive) for the trace log: asks for it with ensure_diskette
// unless it is believed to be there, which may prompt and so end the run
// on an interruption.  Asks nothing once a signal is ending the run
// (rs.interrupted_by), nor without /debug.  Asks even when the log could
// not be opened, as a run with the log does.
void ensure_program_diskette_for_log(RunState& rs);

// Under /debug, writes text to the trace log as it stands, every "\n" as
// CR LF.  Never prompts: whether the program's diskette is in is the
// caller's step (above); a failure's reason written between two transfers
// of the target goes without it, so that no prompt stands between a failed
// write and its retry.  Does nothing without /debug or when the log could
// not be opened.
void trace_log_write(RunState& rs, const char* text);
