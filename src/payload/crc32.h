// CRC-32 of every check in a data set: the reflected CRC-32 of polynomial
// 0x04C11DB7 (reversed 0xEDB88320, the table of IEEE 802.3 and zlib), used
// WITHOUT the usual initial and final inversions.  Every computation starts
// from 0; "123456789" gives 0x2DFD2D88, "abc" gives 0xCA6598D0.
#pragma once

#include <cstddef>
#include <cstdint>

// Folds len bytes of buf into the running value crc and returns the new
// running value.  len 0 returns crc unchanged; folding a range in pieces,
// each starting from the previous result, equals one call over the range.
uint32_t crc32_update(const uint8_t* buf, size_t len, uint32_t crc);
