// Character conversion between CP932 (Shift-JIS), the character set of the
// system's own texts, and UTF-8, the host's.  Both directions go through
// the host's converters (host_cp932_to_utf8, and for UTF-8 to CP932, which
// only the companion tool needs, host_utf8_to_cp932).
// Touches no RunState, never prompts, never ends the run.
#pragma once

#include <cstddef>

// Whether c is a CP932 lead byte: the first byte of a two-byte character.
inline bool cp932_is_lead_byte(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

// Converts n CP932 bytes to UTF-8 into out (bounded, NUL-terminated); a
// byte that does not convert becomes U+FFFD.  When the host has no
// converter the bytes are copied as they are: raw Shift-JIS can still be
// read by a terminal or a viewer set for it, a line of U+FFFD by nobody.
// Output that does not fit is cut.  Returns the length of the result.
size_t cp932_to_utf8(const char* in, size_t n, char* out, size_t cap);

// Why a UTF-8 text did not convert to CP932.
enum class Utf8ToCp932 {
    kConverted,     // the whole text converted
    kNoConverter,   // this host cannot convert UTF-8 to CP932 at all
    kUnmappable,    // a character that CP932 does not have (or bytes that are not UTF-8)
    kNotConverted,  // any other failure: a cut character, no room in out
};

// Whether this host can convert UTF-8 to CP932 (the converter opens).
bool utf8_to_cp932_available();

// Converts n bytes of UTF-8 to CP932 into out (cap bytes; the result is
// not NUL-terminated) and sets *out_len to its length.  On a failure
// *out_len is what converted before it.  A cap of twice n always has room.
Utf8ToCp932 utf8_to_cp932(const char* in, size_t n, char* out, size_t cap, size_t* out_len);
