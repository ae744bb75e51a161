// Every CRC-32 path this processor has gives the tables' value, for any
// bytes, running value and alignment, in one call and in two pieces.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "diskregen/records.h"
#include "payload/crc32.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Input: the running value, a byte that places the copy and the cut,
    // then the bytes to check.
    if (size < 5) return 0;
    const uint32_t start = get_u32(data);
    const uint8_t place = data[4];
    data += 5;
    size -= 5;
    // The bytes at every place within a 64-byte line, so the wide loads
    // meet every alignment.
    static uint8_t room[(1u << 20) + 64];
    if (size > sizeof room - 64) size = sizeof room - 64;
    uint8_t* p = room + (place & 63);
    if (size > 0) memcpy(p, data, size);
    const size_t cut = size * place / 255;

    const uint32_t want = crc32_update_path(CrcPath::tables, p, size, start);
    if (crc32_update(p, size, start) != want) abort();
    for (CrcPath path : kCrcPaths) {
        if (!crc32_path_present(path)) continue;
        if (crc32_update_path(path, p, size, start) != want) abort();
        if (crc32_update_path(path, p + cut, size - cut, crc32_update_path(path, p, cut, start)) != want) abort();
    }
    return 0;
}
