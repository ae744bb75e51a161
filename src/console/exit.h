// The way out of a run: the end of every run, and the end that an answer
// No brings.
#pragma once

#include "diskregen/run_state.h"

// The only way out: releases work_buffer, composes MSG_TERMINATED with the
// date and time, asks for the program diskette for the trace log (unless a
// signal ends the run), traces the line and leaves through leave_run
// (console/interruption.h) with code.
[[noreturn]] void terminate_run(RunState& rs, int code);

// The end after a No (or the end of input) at a question, all of which come
// before anything is written: one line on standard error saying so, then
// terminate_run with exit code 1.
[[noreturn]] void stop_at_answer(RunState& rs);
