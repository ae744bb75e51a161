// The escaping of shown text; see escape.h.
#include "console/escape.h"

#include <cstdint>

#include "console/cp932.h"

namespace {

// Appends the escape of code point c (\xHH up to 0xFF, else \uHHHH) when it
// fits whole; false when it does not.
bool put_escape(char* dst, size_t cap, size_t* out, uint32_t c, bool lower_case) {
    const char* hex = lower_case ? "0123456789abcdef" : "0123456789ABCDEF";
    const int digits = c <= 0xFF ? 2 : 4;
    // The >= keeps one byte free for the closing NUL: \x1B takes 2 + 2 = 4 bytes, so with *out at
    // 0 a cap of 5 takes it and a cap of 4 refuses it before anything is written.
    if (*out + 2 + digits >= cap) return false;
    dst[(*out)++] = '\\';
    dst[(*out)++] = digits == 2 ? 'x' : 'u';
    // Highest digit first: shift starts at 4 for two digits and at 12 for four, so 0x202E gives 2,
    // 0, 2, E.
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) dst[(*out)++] = hex[(c >> shift) & 0xF];
    return true;
}

// Appends all n bytes or none, so a character of several bytes is never cut in the middle; like
// put_escape it leaves room for the NUL.
bool put_bytes(char* dst, size_t cap, size_t* out, const char* bytes, size_t n) {
    if (*out + n >= cap) return false;
    for (size_t i = 0; i < n; ++i) dst[(*out)++] = bytes[i];
    return true;
}

// The marks all lie below 0x10000, so the four digits of put_escape hold them.
bool reorders(uint32_t c) { return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069); }

}  // namespace

size_t escape_text(char* dst, size_t cap, const char* src, size_t n, const EscapeRule& rule) {
    if (cap == 0) return 0;
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(src != nullptr ? src : "");
    if (src == nullptr) n = 0;
    size_t out = 0;
    for (size_t i = 0; i < n;) {
        const unsigned char b = bytes[i];
        bool fits;
        size_t take = 1;
        // Tested before the encoding is looked at, since these bytes are the same controls in
        // UTF-8 and CP932.
        if (b < 0x20 || b == 0x7F) {
            fits = rule.keep_line_breaks && (b == '\t' || b == '\n') ? put_bytes(dst, cap, &out, src + i, 1)
                                                                     : put_escape(dst, cap, &out, b, rule.lower_case);
        } else if (b < 0x80) {
            fits = put_bytes(dst, cap, &out, src + i, 1);
        } else if (rule.utf8) {
            uint32_t c = 0;
            const size_t len = utf8_decode(bytes + i, n - i, &c);
            if (len == 0) {
                // Only this one byte is consumed, and decoding starts again at the next. Without
                // every_stray_byte, a stray 0x9B becomes \x9B while a stray 0xE9 is copied as it
                // is.
                fits = rule.every_stray_byte || b <= 0x9F ? put_escape(dst, cap, &out, b, rule.lower_case)
                                                         : put_bytes(dst, cap, &out, src + i, 1);
            } else {
                take = len;
                // Judged by code point, not by byte: C2 9B decodes to U+009B and is written \x9B,
                // though its first byte is above 0x9F.
                fits = c <= 0x9F || reorders(c) ? put_escape(dst, cap, &out, c, rule.lower_case)
                                                : put_bytes(dst, cap, &out, src + i, len);
            }
        } else if (cp932_is_lead_byte(b) && i + 1 < n &&
                   ((bytes[i + 1] >= 0x40 && bytes[i + 1] <= 0x7E) || (bytes[i + 1] >= 0x80 && bytes[i + 1] <= 0xFC))) {
            // A CP932 character of two bytes: its lead byte is no C1 control.
            take = 2;
            fits = put_bytes(dst, cap, &out, src + i, 2);
        } else {
            // A lead byte without a fitting second byte lands here and is taken alone: 0x81 before
            // a line feed becomes \x81, and the line feed is then judged by itself. A half-width
            // katakana such as 0xB1 is copied.
            fits = b <= 0x9F ? put_escape(dst, cap, &out, b, rule.lower_case) : put_bytes(dst, cap, &out, src + i, 1);
        }
        // Stops at the first piece that does not fit; going on could let a shorter, later piece
        // slip in after a gap.
        if (!fits) break;
        i += take;
    }
    // Both helpers leave out below cap, so the NUL has its place even after a cut.
    dst[out] = '\0';
    return out;
}

size_t escape_host_text(char* dst, size_t cap, const char* src, size_t n) {
    // The whole text is judged at once: a single byte out of place makes all of it CP932. A null
    // src is never handed to is_utf8.
    return escape_text(dst, cap, src, n, EscapeRule{src != nullptr && is_utf8(src, n), false, false, false});
}
