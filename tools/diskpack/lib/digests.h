// The digests by which users compare diskette images with what other tools
// and preservation lists give (crc32 as zlib and `crc32` compute it, MD5,
// SHA-1, SHA-256), as lower-case hexadecimal text.  Written here because
// no library that every build of diskpack links (Linux, Windows, the
// page) offers them; each follows its standard (RFC 1321, FIPS 180-4) and
// is checked against the standards' own test values and against
// coreutils' and zlib's results.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct ImageDigests {
    std::string crc32;   // 8 hex digits
    std::string md5;     // 32
    std::string sha1;    // 40
    std::string sha256;  // 64
};

// The four digests of size bytes at data.
ImageDigests image_digests(const uint8_t* data, size_t size);
