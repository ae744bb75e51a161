// Character conversion between CP932 and UTF-8, through iconv.
#include "console/cp932.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>

#include "platform/platform.h"

size_t cp932_to_utf8(const char* in, size_t n, char* out, size_t cap) {
    if (cap == 0) return 0;
    iconv_t cd = static_cast<iconv_t>(host_cp932_converter());
    size_t used = 0;
    const size_t limit = cap - 1;
    auto put_replacement = [&]() {
        static const char kReplacement[] = "\xEF\xBF\xBD";
        if (used + 3 <= limit) {
            memcpy(out + used, kReplacement, 3);
            used += 3;
        }
    };
    if (cd == nullptr) {
        used = n < limit ? n : limit;
        memcpy(out, in, used);
        out[used] = '\0';
        return used;
    }
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* src = const_cast<char*>(in);
    size_t src_left = n;
    while (src_left > 0 && used < limit) {
        char* dst = out + used;
        size_t dst_left = limit - used;
        size_t r = iconv(cd, &src, &src_left, &dst, &dst_left);
        used = static_cast<size_t>(dst - out);
        if (r != static_cast<size_t>(-1)) break;
        if (errno == E2BIG) break;
        // EILSEQ or EINVAL: one byte that does not convert.
        ++src;
        --src_left;
        put_replacement();
    }
    out[used] = '\0';
    return used;
}

bool utf8_to_cp932_available() { return host_utf8_to_cp932_converter() != nullptr; }

Utf8ToCp932 utf8_to_cp932(const char* in, size_t n, char* out, size_t cap, size_t* out_len) {
    *out_len = 0;
    iconv_t cd = static_cast<iconv_t>(host_utf8_to_cp932_converter());
    if (cd == nullptr) return Utf8ToCp932::kNoConverter;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* src = const_cast<char*>(in);
    size_t src_left = n;
    char* dst = out;
    size_t dst_left = cap;
    size_t r = iconv(cd, &src, &src_left, &dst, &dst_left);
    *out_len = static_cast<size_t>(dst - out);
    if (r == static_cast<size_t>(-1)) return errno == EILSEQ ? Utf8ToCp932::kUnmappable : Utf8ToCp932::kNotConverted;
    return Utf8ToCp932::kConverted;
}
