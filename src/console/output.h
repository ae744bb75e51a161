// Console output: the system's texts on standard output, in Shift-JIS as
// they are or converted to UTF-8 for a UTF-8 terminal, and the reasons
// behind them on standard error.  Never prompts, never ends the run.
#pragma once

#include <cstddef>
#include <initializer_list>

#include "diskregen/reason.h"
#include "diskregen/run_state.h"

// Writes n bytes of Shift-JIS text to standard output, converted to UTF-8
// when rs.console_utf8; flushes after a text that ends in "\r".  Writes
// nothing when rs.console_silent.  Notes in rs.console_mid_line whether the
// text left the cursor behind text (it ends in neither "\n" nor "\r").
void console_write(RunState& rs, const char* bytes, size_t n);

// console_write of a NUL-terminated text.
void console_print(RunState& rs, const char* text);

// A text composed and converted for the console once, to be written as it
// stands many times (the progress line, which only changes when its number
// does).
struct ConsoleText {
    char bytes[kMessageBufferSize * 3 + 4];
    size_t n;
};

// Makes *out the bytes console_print(rs, text) would write (converted to
// UTF-8 when rs.console_utf8; cut to the room of ConsoleText).
void console_text_prepare(RunState& rs, const char* text, ConsoleText* out);

// Writes those bytes as console_print would have: nothing when
// rs.console_silent, rs.console_mid_line noted, a flush after "\r".
void console_text_write(RunState& rs, const ConsoleText& text);

// Prints the blanking line: 73 blanks and "\r".
void print_blanking_line(RunState& rs);

// Writes "<program_name>: <text>" as one line on standard error: the
// reasons behind a catalogue message, which stays as it is on the console.
// text is a line composed in the run's form (run_text_form: the run's
// language, UTF-8 on a UTF-8 terminal, else the catalogue's bytes); it goes
// out with its control bytes escaped (copy_escaped), so that a path in it
// stays on its line.
void error_line(RunState& rs, const char* text);

// error_line of entry id with its values (diskregen/reason.h), composed in
// the run's form.
void error_entry_line(RunState& rs, MessageId id, std::initializer_list<ReasonPart> values = {});

// error_line of reason, composed in the run's form.
void error_reason_line(RunState& rs, const Reason& reason);

// error_line of a catalogue message in the run's language, composed in
// CP932 as the console's are: converted to UTF-8 as the console is, its
// final line feed dropped.
void error_message_line(RunState& rs, const char* text);
