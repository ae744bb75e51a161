// The three ways of waiting for the user: a Y/N question, Enter, and the
// diskette prompt with its bookkeeping of which diskette each drive holds.
// Each flushes the console before it reads (the host's read does), and each
// read is followed by check_interruption (console/interruption.h), so a
// prompt can end the run.  Each read notes in rs.input_ended whether the
// input had ended, and a line read puts the cursor at the start of a line
// (rs.console_mid_line).
#pragma once

#include <cstdint>

#include "diskregen/run_state.h"

// Prints prompt (its one "%s" filled with arg) and reads an answer, until
// one begins with Y/y (returns true) or N/n (returns false).  End of input
// is No.  Answers are read in pieces of at most 255 bytes; each piece is an
// answer.  A silent console asks nothing: the answer is No.
bool ask_yes_no(RunState& rs, const char* prompt, const char* arg);

// Prints text and reads one line of at most 255 bytes into buf (at least
// 256 bytes).  End of input counts as Enter, and so does a silent console,
// which reads nothing.
void wait_for_enter(RunState& rs, const char* text, char* buf);

// Asks for diskette code in drive (0 = A:, 1 = B:; any other drive is never
// asked for) unless that diskette is believed to be there already
// (rs.drive_a_code, rs.drive_b_code), and records it there.  For the digit
// codes the prompt shows program_desc when given, else
// rs.source_diskette_text.  Code N becomes T at once.  message_buffer is not
// touched.  A prompt tells the host that the drive's diskette may change
// (host_disk_changed).  True when it asked, false when nothing was asked.
bool ensure_diskette(RunState& rs, int drive, uint8_t code, const char* program_desc = nullptr);

// Under /debug, makes sure that the program's diskette is in its drive
// (rs.source_drive) for the trace log: asks for it with ensure_diskette
// unless it is believed to be there, which may prompt and so end the run
// on an interruption.  Asks nothing once a signal or a failed standard
// output is ending the run (rs.interrupted_by, rs.output_failed), nor
// without /debug.  Asks even when the log could
// not be opened, as a run with the log does.  Every caller that writes to
// the log with another diskette possibly in that drive calls it first.
void ensure_program_diskette_for_log(RunState& rs);
