// The one rule by which text that is not the program's own (a host's path,
// a name from a set, a script's line) is shown: a character that would
// drive the terminal or reorder what is read around it is written as an
// escape instead.  Touches no RunState.
#pragma once

#include <cstddef>

// How a text is escaped, beside what it is.
struct EscapeRule {
    bool utf8;              // the text is UTF-8; else CP932, or the bytes of a terminal that is no UTF-8
    bool keep_line_breaks;  // tab and line feed stay as they are (the lines of a report)
    bool every_stray_byte;  // in UTF-8, every byte that begins no character is escaped, not only
                            // 0x80 to 0x9F (which an eight-bit terminal takes for C1 controls)
    bool lower_case;        // \x1b and \u202e rather than \x1B and \u202E
};

// Copies the n bytes at src into dst (cap bytes, NUL-terminated for
// cap > 0, cut when full, never inside an escape or a character) with each
// control character written as \xHH: C0 and DEL always; in UTF-8 the C1
// controls U+0080 to U+009F; otherwise a byte 0x80 to 0x9F that leads no
// CP932 character.  In UTF-8 the marks that reorder the text around them,
// U+202A to U+202E and U+2066 to U+2069, are written as \uHHHH.  Every
// other character stays as it is.  Returns the length written.
size_t escape_text(char* dst, size_t cap, const char* src, size_t n, const EscapeRule& rule);

// The worst growth of escape_text: each byte of src takes at most this many.
constexpr size_t kEscapeGrowth = 4;

// A text of the host's (a path, an argument) in the program's own lines,
// into dst as escape_text writes it: UTF-8 as the hosts give it or, when it
// is no UTF-8, CP932, as a name from a diskette may be kept on the host
// (host_text_to_cp932 takes it so).  Every control is escaped; a byte that
// begins no character stays as it is unless an eight-bit terminal would
// take it for a C1 control.
size_t escape_host_text(char* dst, size_t cap, const char* src, size_t n);
