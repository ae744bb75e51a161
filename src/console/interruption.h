// The end of a run that asks nothing more: the end that a signal brings,
// the last steps of every end, and what every stop says of the diskette.
// Below the prompts (which call check_interruption after each read) and
// above the trace log, so that no module calls back into one that calls it.
#pragma once

#include <cstddef>

#include "diskregen/run_state.h"

// Ends the run when SIGINT, SIGTERM or SIGHUP has arrived (host_interruption):
// MSG_INTERRUPTED on standard error (on a line of its own when the cursor
// stands behind text) and in the trace log, then report_diskette_left, then
// leave_run with 128 + the signal.  Sets rs.interrupted_by.  So too, with
// "standard output failed: REASON" (MSG_OUTPUT_FAILED) and exit code 1, when a write to
// standard output has failed (host_console_output_failure; sets
// rs.output_failed).  Nothing waits for a diskette.  Returns at once when
// neither happened.  Every wait for the user calls it after its read.
void check_interruption(RunState& rs);

// Once writing has begun (a track written, or a write tried), one line on
// standard error and in the trace log: how far the diskette got, from its
// first track, and which track a failed write may have left partly
// written.  Written by every stop; nothing when no write was tried.
void report_diskette_left(RunState& rs);

// The reason of report_diskette_left, into *line; false, with no reason,
// when no write was tried.
bool diskette_left(const RunState& rs, Reason* line);

// The last steps of every end, asking nothing of the run: releases
// work_buffer, writes closing_line (the log's closing line) to the trace
// log, closes every file, then, in a console window made for the run alone
// (rs.console_own_window) that is still open and shown to, shows
// MSG_CLOSE_WINDOW on a line of its own and waits for Enter
// (host_console_read_closing_line), and exits with code through host_exit.
[[noreturn]] void leave_run(RunState& rs, int code, const char* closing_line);
