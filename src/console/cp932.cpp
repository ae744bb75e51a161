// Character conversion between CP932 and UTF-8, through the host's converters.
#include "console/cp932.h"

#include <cstring>

#include "platform/platform.h"

// Converts text between CP932 and UTF-8 by driving the host's converters, which advance the source
// and destination pointers as they go. Towards UTF-8 it resumes after each bad byte and puts a
// replacement character there; towards CP932 it stops at the first failure and reports the kind.
size_t cp932_to_utf8(const char* in, size_t n, char* out, size_t cap) {
    if (cap == 0) return 0;
    size_t used = 0;
    const size_t limit = cap - 1;
    auto put_replacement = [&]() {
        static const char kReplacement[] = "\xEF\xBF\xBD";
        if (used + 3 <= limit) {
            memcpy(out + used, kReplacement, 3);
            used += 3;
        }
    };
    const char* src = in;
    size_t src_left = n;
    while (src_left > 0 && used < limit) {
        char* dst = out + used;
        size_t dst_left = limit - used;
        HostConversion r = host_cp932_to_utf8(&src, &src_left, &dst, &dst_left);
        if (r == HostConversion::kNoConverter) {
            // Starts over from in, not src, so the result is the raw input from its first byte,
            // cut to limit.
            used = n < limit ? n : limit;
            memcpy(out, in, used);
            break;
        }
        used = static_cast<size_t>(dst - out);
        if (r == HostConversion::kConverted || r == HostConversion::kNoRoom) break;
        // One byte that does not convert, or a character cut at the end.
        ++src;
        // Skipping exactly one byte guarantees progress, even when the replacement no longer fits,
        // and lets conversion resume at the very next byte.
        --src_left;
        put_replacement();
    }
    out[used] = '\0';
    return used;
}

bool utf8_to_cp932_available() {
    const char* in = "";
    size_t in_left = 0;
    char room[1];
    char* out = room;
    size_t out_left = sizeof room;
    // With no input to convert, the outcome shows only whether a converter exists; any other
    // result counts as available.
    return host_utf8_to_cp932(&in, &in_left, &out, &out_left) != HostConversion::kNoConverter;
}

Utf8ToCp932 utf8_to_cp932(const char* in, size_t n, char* out, size_t cap, size_t* out_len) {
    *out_len = 0;
    const char* src = in;
    size_t src_left = n;
    char* dst = out;
    size_t dst_left = cap;
    HostConversion r = host_utf8_to_cp932(&src, &src_left, &dst, &dst_left);
    *out_len = static_cast<size_t>(dst - out);
    switch (r) {
        case HostConversion::kConverted:
            return Utf8ToCp932::kConverted;
        case HostConversion::kNoConverter:
            *out_len = 0;
            return Utf8ToCp932::kNoConverter;
        case HostConversion::kInvalid:
            return Utf8ToCp932::kUnmappable;
        default:
            return Utf8ToCp932::kNotConverted;
    }
}
