// The conversion between CP932 and UTF-8 as a host performs it, shared by
// the real host and the test double of each system (posix/charset_iconv.cpp,
// windows/charset_windows.cpp).  host_cp932_to_utf8 and host_utf8_to_cp932
// (platform.h) hand it out; the double can withhold it.
#pragma once

#include <cstddef>

#include "platform/platform.h"

HostConversion charset_cp932_to_utf8(const char** in, size_t* in_left, char** out, size_t* out_left);
HostConversion charset_utf8_to_cp932(const char** in, size_t* in_left, char** out, size_t* out_left);
