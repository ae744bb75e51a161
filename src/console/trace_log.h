// The trace log of /debug: a DOS text file in the program's directory,
// opened by the driver (rs.trace_stream).  It lives on the program's
// diskette, so a caller that may have another diskette in that drive asks
// for it first (ensure_program_diskette_for_log, console/prompt.h).  This
// module only writes: it never prompts and never ends the run.
#pragma once

#include <cstddef>

#include "diskregen/run_state.h"

// The trace log's path: program_dir + program_name + ".LOG".
void trace_log_path(const RunState& rs, char* out, size_t cap);

// Under /debug, writes text to the trace log as it stands, every "\n" as
// CR LF.  Never prompts: whether the program's diskette is in is the
// caller's step; a failure's reason written between two transfers of the
// target goes without it, so that no prompt stands between a failed write
// and its retry.  Does nothing without /debug or when the log could not be
// opened.  A write that fails closes the log (rs.trace_stream 0), with one
// line on standard error naming it and the reason; the run goes on.
void trace_log_write(RunState& rs, const char* text);

// Formats the host's local date as mm/dd/yy and time as hh:mm:ss, as the
// log's first and last lines show them (each buffer at least 16 bytes).
void format_date_time(char* date, char* time);

// Composes the log's closing line, MSG_TERMINATED with the date and time
// now, into line (cap bytes); an empty line when no log is open, for which
// the clock is not read.
void compose_closing_line(RunState& rs, char* line, size_t cap);
