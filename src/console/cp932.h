// Character conversion between CP932, the character set of the system's own
// texts, and UTF-8, the host's: Microsoft's code page 932 (Shift-JIS with
// the NEC and IBM extensions and the user-defined area), the same on every
// host and in the page, from the generated tables of cp932_table.h
// (scripts/gen-cp932.py says how they are made).  A byte alone is a
// character only when it is ASCII or a half-width katakana; a character
// with several codes goes back to the one Windows gives; six characters of
// Shift-JIS's own mapping (U+301C WAVE DASH and the like) go one way to
// the codes CP932 reads as their full-width forms.
// Touches no RunState, never prompts, never ends the run.
#pragma once

#include <cstddef>
#include <cstdint>

// Whether c is a CP932 lead byte: the first byte of a two-byte character.
// The one statement of the rule; the tables are checked against it.
constexpr bool cp932_is_lead_byte(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

// The character that the n CP932 bytes at in begin (n > 0): its code point
// in *code_point and the count of bytes it takes, 1 or 2.  0 when they begin
// none: a byte that is no character, a lead byte whose second byte makes
// none, or a lead byte with nothing after it.
size_t cp932_decode(const unsigned char* in, size_t n, uint32_t* code_point);

// The CP932 code of code_point into out (room for 2 bytes): the count of
// its bytes, 1 or 2; 0 when CP932 has no such character.
size_t cp932_encode(uint32_t code_point, unsigned char* out);

// Converts n CP932 bytes to UTF-8 into out (bounded, NUL-terminated); a
// byte that begins no character becomes U+FFFD, and the next byte is read
// afresh.  Output that does not fit is cut at a whole character.  Returns
// the length of the result.
size_t cp932_to_utf8(const char* in, size_t n, char* out, size_t cap);

// Why a UTF-8 text did not convert to CP932.
enum class Utf8ToCp932 {
    kConverted,     // the whole text converted
    kUnmappable,    // a character that CP932 does not have (or bytes that are not UTF-8)
    kNotConverted,  // a character cut short at the end, or no room in out
};

// Converts n bytes of UTF-8 to CP932 into out (cap bytes; the result is
// not NUL-terminated) and sets *out_len to its length.  On a failure
// *out_len is what converted before it.  A cap of n always has room.
Utf8ToCp932 utf8_to_cp932(const char* in, size_t n, char* out, size_t cap, size_t* out_len);

// The character that the n UTF-8 bytes at in begin (n > 0): its code point
// in *code_point and the count of its bytes, 1 to 4.  0 when they begin
// none: not UTF-8 (a long form, a surrogate, beyond U+10FFFF, a byte out
// of place), or a character cut short by the end.
size_t utf8_decode(const unsigned char* in, size_t n, uint32_t* code_point);

// Whether the n bytes at text are UTF-8 throughout (utf8_decode).
bool is_utf8(const char* text, size_t n);

// A text of the host (a file name, a path, an argument) as the console's
// CP932 shows it, into out (bounded, NUL-terminated, cut at a whole
// character): UTF-8 converted, a character that CP932 lacks shown as "?".
// A text that is not UTF-8 is taken to be CP932 already, as a name from
// a Japanese system copied as it was, and kept.  Returns the length.
size_t host_text_to_cp932(const char* text, char* out, size_t cap);

// Upper-cases the a to z of a host text in place, and nothing else: in a
// text that is not UTF-8 (CP932, as host_text_to_cp932 takes it) the
// second byte of a two-byte character is part of it and never changed.
void upper_host_text(char* text);
