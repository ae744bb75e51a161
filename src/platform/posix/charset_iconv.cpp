// CP932 and UTF-8 through iconv.
#include <iconv.h>

#include <cerrno>

#include "platform/charset.h"

namespace {

// A failed open is remembered too: *cd then stays (iconv_t)-1, which convert turns into
// kNoConverter on every later call without trying iconv_open again.
iconv_t open_once(iconv_t* cd, bool* tried, const char* to, const char* from) {
    if (!*tried) {
        *tried = true;
        *cd = iconv_open(to, from);
    }
    return *cd;
}

HostConversion convert(iconv_t cd, const char** in, size_t* in_left, char** out, size_t* out_left) {
    if (cd == reinterpret_cast<iconv_t>(-1)) return HostConversion::kNoConverter;
    // The descriptor is kept between calls, so state left by a conversion that stopped early must
    // be cleared here.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* src = const_cast<char*>(*in);
    // iconv advances the pointers and counts even when it fails: CP932 "A" plus a lone lead byte
    // 0x83 leaves *in at the 0x83, *in_left 1, and gives kIncomplete.
    size_t r = iconv(cd, &src, in_left, out, out_left);
    *in = src;
    if (r != static_cast<size_t>(-1)) return HostConversion::kConverted;
    switch (errno) {
        case EILSEQ:
            return HostConversion::kInvalid;
        case EINVAL:
            return HostConversion::kIncomplete;
        // E2BIG, a full output buffer, arrives here.
        default:
            return HostConversion::kNoRoom;
    }
}

}  // namespace

HostConversion charset_cp932_to_utf8(const char** in, size_t* in_left, char** out, size_t* out_left) {
    static iconv_t cd;
    static bool tried = false;
    return convert(open_once(&cd, &tried, "UTF-8", "CP932"), in, in_left, out, out_left);
}

HostConversion charset_utf8_to_cp932(const char** in, size_t* in_left, char** out, size_t* out_left) {
    static iconv_t cd;
    static bool tried = false;
    return convert(open_once(&cd, &tried, "CP932", "UTF-8"), in, in_left, out, out_left);
}
