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

// Upper-cases the NUL-terminated text in place, as to_upper does.
inline void upper_text(char* text) {
    for (char* p = text; *p != '\0'; ++p) *p = to_upper(*p);
}
