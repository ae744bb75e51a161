// Not yet built: CRC-32.
#include "payload/crc32.h"

uint32_t crc32_update(const uint8_t*, size_t, uint32_t crc) { return crc; }
