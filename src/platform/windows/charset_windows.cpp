// CP932 and UTF-8 through Windows' own code page 932, a character at a time,
// so that a conversion stops where iconv would: at the first character that
// does not convert, or that the input cuts short.
#include <windows.h>

#include <cstring>

#include "console/cp932.h"
#include "platform/charset.h"

namespace {

// Moves a converted character of used input bytes and its out_n output
// bytes on; kNoRoom when the output left cannot take it.
bool put(const char** in, size_t* in_left, size_t used, char** out, size_t* out_left, const char* bytes,
         size_t out_n) {
    if (out_n > *out_left) return false;
    memcpy(*out, bytes, out_n);
    *out += out_n;
    *out_left -= out_n;
    *in += used;
    *in_left -= used;
    return true;
}

// The length of the UTF-8 sequence that lead begins, 0 when it begins none.
size_t utf8_sequence_length(unsigned char lead) {
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

}  // namespace

HostConversion charset_cp932_to_utf8(const char** in, size_t* in_left, char** out, size_t* out_left) {
    while (*in_left > 0) {
        const unsigned char lead = static_cast<unsigned char>(**in);
        size_t used = 1;
        if (cp932_is_lead_byte(lead)) {
            if (*in_left < 2) return HostConversion::kIncomplete;
            used = 2;
        } else if (lead == 0x80 || lead == 0xA0 || lead >= 0xFD) {
            // No characters of CP932: Windows gives them private code points
            // of its own, iconv refuses them, and so do we, so that both
            // hosts show them alike.
            return HostConversion::kInvalid;
        }
        wchar_t wide[2];
        int n = MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, *in, static_cast<int>(used), wide, 2);
        if (n <= 0) return HostConversion::kInvalid;
        char utf8[8];
        int m = WideCharToMultiByte(CP_UTF8, 0, wide, n, utf8, sizeof utf8, nullptr, nullptr);
        if (m <= 0) return HostConversion::kInvalid;
        if (!put(in, in_left, used, out, out_left, utf8, static_cast<size_t>(m))) return HostConversion::kNoRoom;
    }
    return HostConversion::kConverted;
}

HostConversion charset_utf8_to_cp932(const char** in, size_t* in_left, char** out, size_t* out_left) {
    while (*in_left > 0) {
        const size_t used = utf8_sequence_length(static_cast<unsigned char>(**in));
        if (used == 0) return HostConversion::kInvalid;
        if (*in_left < used) {
            for (size_t i = 1; i < *in_left; ++i)
                if ((static_cast<unsigned char>((*in)[i]) & 0xC0) != 0x80) return HostConversion::kInvalid;
            return HostConversion::kIncomplete;
        }
        wchar_t wide[2];
        int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, *in, static_cast<int>(used), wide, 2);
        if (n <= 0) return HostConversion::kInvalid;
        char cp932[4];
        BOOL defaulted = FALSE;
        int m = WideCharToMultiByte(932, WC_NO_BEST_FIT_CHARS, wide, n, cp932, sizeof cp932, nullptr, &defaulted);
        if (m <= 0 || defaulted) return HostConversion::kInvalid;
        if (!put(in, in_left, used, out, out_left, cp932, static_cast<size_t>(m))) return HostConversion::kNoRoom;
    }
    return HostConversion::kConverted;
}
