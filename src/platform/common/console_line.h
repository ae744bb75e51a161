// The assembly of a line of console input, alike on every host: each host
// reads blocks of standard input and waits in its own way, and hands the
// blocks to these procedures, which cut them into lines.
#pragma once

#include <cstddef>

// Standard input as read so far: the last block read and how much of it
// has been handed out.  End of input, once seen, stays ended.
struct ConsoleInput {
    char bytes[4096];
    size_t len;
    size_t pos;
    bool ended;
};

// While answer is not null, every line read answers with answer (a line
// ending in "\n") instead of reading standard input, and the answer is
// shown as if typed.  A tool uses it for a run that must not wait for
// anyone (diskpack run --yes).  null reads standard input again.
void console_answer_all(const char* answer);

// What host_error_line puts after text: a line feed, or nothing after a
// progress line (one that ends in a carriage return).
inline const char* error_line_end(const char* text) {
    size_t n = 0;
    while (text[n] != '\0') ++n;
    return n > 0 && text[n - 1] == '\r' ? "" : "\n";
}

// The answer of console_answer_all, null when none was given.
const char* console_canned_answer();

// What host_console_read_line does before any input is read.  True when
// the read is settled without input, *result then being its return:
// -1 with buf emptied when cap leaves no room or output_failed (no one
// sees the question, so the answer is not waited for); else, given an
// answer (console_canned_answer, passed only while no interruption came),
// the answer copied into buf (bounded by cap), echoed through
// host_console_write, and its length.  The host flushes the echo.
bool console_line_settled(char* buf, int cap, bool output_failed, const char* answer, int* result);

// Moves buffered bytes into buf from *n on, up to a line feed (taken) or
// until buf holds cap - 1 bytes.  True when the line needs another block
// of input: the buffer is used up, the line unfinished and input not
// ended.
bool console_line_take(ConsoleInput* in, char* buf, int cap, int* n);

// Takes the count a host's block read gave (into in->bytes): a count,
// 0 at end of input (which then stays ended), -1 on an error or an
// interruption.  True when there are bytes to take.
bool console_input_refilled(ConsoleInput* in, long got);

// Ends the line of n bytes in buf, the return of host_console_read_line:
// n, or -1 when nothing was read; -1 with buf emptied once interrupted.
int console_line_end(char* buf, int n, bool interrupted);
