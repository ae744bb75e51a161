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
// Takes the fastest path this processor has (chosen at the first call).
uint32_t crc32_update(const uint8_t* buf, size_t len, uint32_t crc);

// The ways to the same value, slowest first.  tables: every processor.
// The carry-less folds of x86-64, each present only where the processor
// has the instructions and the system saves the registers they use:
// fold128 with PCLMULQDQ, fold256 with AVX2 and VPCLMULQDQ, fold512 with
// AVX-512 and VPCLMULQDQ.  Every fold hands what is shorter than its step
// to the next slower path, and the last bytes to the tables.
enum class CrcPath : uint8_t { tables, fold128, fold256, fold512 };
inline constexpr CrcPath kCrcPaths[] = {CrcPath::tables, CrcPath::fold128, CrcPath::fold256, CrcPath::fold512};

// "tables", "fold128", "fold256" or "fold512".
const char* crc32_path_name(CrcPath path);

// True when path runs on this processor; tables always does.
bool crc32_path_present(CrcPath path);

// The path crc32_update takes: the fastest present one.
CrcPath crc32_chosen_path();

// crc32_update on the given path, for the tests and the benchmarks.  A path
// that is not present is replaced by the chosen one, so the call never
// meets an instruction the processor lacks.
uint32_t crc32_update_path(CrcPath path, const uint8_t* buf, size_t len, uint32_t crc);
