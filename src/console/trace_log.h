// The trace log of /debug: a DOS text file beside the program, opened by
// the driver (rs.trace_stream).  It lives on the program's diskette, so a
// line is written only once that diskette is in its drive.
#pragma once

#include "diskregen/run_state.h"

// Under /debug, writes text to the trace log as it stands, every "\n" as
// CR LF, after making sure the program's diskette is in its drive (which
// may prompt, and so end the run on an interruption).  Does nothing without
// /debug or when the log could not be opened.
void trace_write(RunState& rs, const char* text);

// trace_write without making sure of the program's diskette: never
// prompts.  For lines written between two transfers of the target (a
// failure's reason), where a prompt would stand between a failed write and
// its retry.
void trace_write_unchecked(RunState& rs, const char* text);
