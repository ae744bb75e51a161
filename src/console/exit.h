// The way out of a run: the end of every run, and the end that a signal
// brings.
#pragma once

#include "diskregen/run_state.h"

// Ends the run when SIGINT, SIGTERM or SIGHUP has arrived (host_interruption),
// or when a write to standard output has failed (host_console_output_failure):
// one line on standard error and in the trace log saying so and, once
// writing had begun, how far the diskette got (from rs.tracks_written);
// then terminate_run with 128 + the signal, or 1 for the failed output.
// Sets rs.interrupted_by or rs.output_failed.  Neither line waits for a
// diskette.  Returns at once when neither happened.  Every wait for the
// user calls it after its read.
void check_interruption(RunState& rs);

// The only way out: releases work_buffer, traces MSG_TERMINATED with the
// date and time (asking for the program diskette first, unless a signal
// ends the run), closes every file and exits with code through host_exit.
[[noreturn]] void terminate_run(RunState& rs, int code);

// Formats the host's local date as mm/dd/yy and time as hh:mm:ss
// (each buffer at least 16 bytes).
void format_date_time(char* date, char* time);
