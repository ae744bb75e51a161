// Bounded text: copying, appending and upper-casing NUL-terminated texts in
// fixed buffers.  Depends on nothing but the C library, so that the host
// layer, the test double and the companion tool use the same procedures as
// the core.  Never prompts, never ends the run, touches no RunState.
#pragma once

#include <cstddef>
#include <cstring>

// Copies at most cap - 1 bytes of src into dst, always NUL-terminated (for
// cap > 0; cap 0 writes nothing).  A null src gives the empty text.
inline void copy_text(char* dst, size_t cap, const char* src) {
    if (cap == 0) return;
    size_t n = src != nullptr ? strnlen(src, cap - 1) : 0;
    memcpy(dst, src != nullptr ? src : "", n);
    dst[n] = '\0';
}

// Appends src to the NUL-terminated text in dst (cap bytes in all), cut
// when dst is full.  A dst without a NUL in its cap bytes is left as it is.
inline void append_text(char* dst, size_t cap, const char* src) {
    size_t used = strnlen(dst, cap);
    if (used >= cap) return;
    copy_text(dst + used, cap - used, src);
}

// The upper case of an ASCII letter; any other byte (a CP932 byte too) is
// returned as it is.  Locale-free, as file and drive names on the diskette
// are.
inline char to_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Copies src into dst (cap bytes, always NUL-terminated for cap > 0, cut
// when full, never inside an escape) with every control byte (C0 and DEL:
// a line feed, a carriage return, an escape) written as \xHH, so that a
// name or path shown cannot drive the terminal or forge a line of a
// report.  Every other byte is left as it is.  Returns the length written.
inline size_t copy_escaped(char* dst, size_t cap, const char* src) {
    if (cap == 0) return 0;
    static const char kHex[] = "0123456789ABCDEF";
    size_t out = 0;
    for (const char* p = src != nullptr ? src : ""; *p != '\0'; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c >= 0x20 && c != 0x7F) {
            if (out + 1 >= cap) break;
            dst[out++] = *p;
            continue;
        }
        if (out + 4 >= cap) break;
        dst[out++] = '\\';
        dst[out++] = 'x';
        dst[out++] = kHex[c >> 4];
        dst[out++] = kHex[c & 0xF];
    }
    dst[out] = '\0';
    return out;
}

// The conversion of a template that begins at p, a "%" not followed by
// another: it runs to its letter ("%s", "%.0f", "%2$s").  Returns where it
// ends (its letter, or the NUL of a template cut short) and sets *number to
// the value it names ("%2$s": 2), 0 when it names none and takes the next.
// The one rule of every template's conversions (console/catalogue.cpp).
inline const char* template_conversion(const char* p, int* number) {
    const char* q = p + 1;
    while (*q != '\0' && !((*q >= 'a' && *q <= 'z') || (*q >= 'A' && *q <= 'Z'))) ++q;
    *number = q - p == 3 && p[1] >= '1' && p[1] <= '9' && p[2] == '$' ? p[1] - '0' : 0;
    return q;
}

// Upper-cases the NUL-terminated text in place, as to_upper does.
inline void upper_text(char* text) {
    for (char* p = text; *p != '\0'; ++p) *p = to_upper(*p);
}
