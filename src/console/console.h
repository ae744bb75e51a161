// The console layer: message catalogue, output, the three ways of waiting
// for the user (Y/N, Enter, the diskette prompt), the trace log, the common
// stop and the one way out of the program.
#pragma once

#include <cstddef>
#include <cstdint>

#include "console/cp932.h"
#include "console/text.h"
#include "diskregen/run_state.h"

// Sets rs.language and every entry of rs.catalogue to its text in that
// language (Japanese: the Shift-JIS bytes).  First step of a run.
void fill_message_catalogue(RunState& rs, Language language = kLanguageJapanese);

// The catalogue text of id in the run's language.
inline const char* msg(const RunState& rs, MessageId id) { return rs.catalogue[id]; }

// Records a failure as the value {id, argument} in rs.fault and composes its
// message (its %s filled with argument) in rs.message_buffer, for the caller
// to report.  Returns -1, the usual result of a failed operation.
int record_fault(RunState& rs, MessageId id, const char* argument = nullptr);

// Composes tmpl into dst (cap bytes, always NUL-terminated, cut when full):
// each conversion ("%s", "%.0f", any "%" up to its letter) takes the next of
// a1, a2 as text, an absent argument giving the empty text.  Nothing else of
// tmpl or of the arguments is interpreted.  Returns the length composed.
size_t compose_message(char* dst, size_t cap, const char* tmpl,
                       const char* a1 = nullptr, const char* a2 = nullptr);

// Writes n bytes of Shift-JIS text to standard output, converted to UTF-8
// when rs.console_utf8; flushes after a text that ends in "\r".  Writes
// nothing when rs.console_silent.
void console_write(RunState& rs, const char* bytes, size_t n);

// console_write of a NUL-terminated text.
void console_print(RunState& rs, const char* text);

// Prints the blanking line: 73 blanks and "\r".
void print_blanking_line(RunState& rs);

// Prints prompt (its one "%s" filled with arg) and reads an answer, until
// one begins with Y/y (returns 1) or N/n (returns 0).  End of input is No.
// Answers are read in pieces of at most 255 bytes; each piece is an answer.
// A silent console asks nothing: the answer is No.
int ask_yes_no(RunState& rs, const char* prompt, const char* arg);

// Prints text and reads one line of at most 255 bytes into buf (at least
// 256 bytes).  End of input counts as Enter, and so does a silent console,
// which reads nothing.  Returns 0.
int wait_for_enter(RunState& rs, const char* text, char* buf);

// Asks for diskette code in drive (0 = A:, 1 = B:; any other drive is never
// asked for) unless that diskette is believed to be there already.  For the
// digit codes the prompt shows program_desc when given, else
// rs.source_diskette_text.  Code N becomes T at once.  message_buffer is not
// touched.  A prompt tells the host that the drive's diskette may change
// (host_disk_changed).
void ensure_diskette(RunState& rs, int drive, uint8_t code, const char* program_desc = nullptr);

// Under /debug, writes text to the trace log as it stands, every "\n" as
// CR LF, after making sure the program's diskette is in its drive.  Does
// nothing without /debug or when the log could not be opened.
void trace_write(RunState& rs, const char* text);

// trace_write without making sure of the program's diskette: never
// prompts.  For lines written between two transfers of the target (a
// failure's reason), where a prompt would stand between a failed write and
// its retry.
void trace_write_unchecked(RunState& rs, const char* text);

// Writes "<program_name>: <text>" as one line on standard error: the
// reasons behind a catalogue message, which stays as it is on the console.
void error_line(RunState& rs, const char* text);

// Ends the run when SIGINT, SIGTERM or SIGHUP has arrived (host_interruption):
// one line on standard error and in the trace log saying so and, once
// writing had begun, how far the diskette got (from rs.tracks_written);
// then terminate_run with 128 + the signal.  Neither line waits for a
// diskette.  Returns at once when no signal arrived.  Every wait for the
// user calls it after its read.
void check_interruption(RunState& rs);

// Records the fault {id, argument}, composes its message in the run's
// language in rs.message_buffer, traces it, prints "<program_name>:
// <message>" and ends the run with exit code 1.  argument may be
// rs.fault.argument.
[[noreturn]] void report_fatal(RunState& rs, MessageId id, const char* argument = nullptr);

// report_fatal of the fault recorded last (rs.fault).
[[noreturn]] void report_fault(RunState& rs);

// The only way out: releases work_buffer, traces MSG_TERMINATED with the
// date and time, closes every file and exits with code.
[[noreturn]] void terminate_run(RunState& rs, int code);

// Formats the host's local date as mm/dd/yy and time as hh:mm:ss
// (each buffer at least 16 bytes).
void format_date_time(char* date, char* time);
