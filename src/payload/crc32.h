// CRC-32 of every check in a data set: the reflected CRC-32 of polynomial
// 0x04C11DB7 (reversed 0xEDB88320, the table of IEEE 802.3 and zlib), used
// WITHOUT the usual initial and final inversions.  Every computation starts
// from 0; "123456789" gives 0x2DFD2D88, "abc" gives 0xCA6598D0.  For any
// running value c, crc32_update(d, n, c) == ~zlib crc32(~c, d, n).
#pragma once

#include <cstddef>
#include <cstdint>

// Folds len bytes of buf into the running value crc and returns the new
// running value.  len 0 returns crc unchanged; folding a range in pieces,
// each starting from the previous result, equals one call over the range.
// Takes the carry-less-multiply path where the processor has it (chosen at
// the first call), the table path elsewhere.
uint32_t crc32_update(const uint8_t* buf, size_t len, uint32_t crc);

// The two paths on their own, for the tests and the benchmarks; both give
// crc32_update's value.  crc32_update_folding may be called only when
// crc32_folding_present() is true; on other processors it is the table path.
uint32_t crc32_update_tables(const uint8_t* buf, size_t len, uint32_t crc);
uint32_t crc32_update_folding(const uint8_t* buf, size_t len, uint32_t crc);

// True when this processor has the carry-less multiplication the folding
// path needs (x86-64 with PCLMULQDQ).
bool crc32_folding_present();
