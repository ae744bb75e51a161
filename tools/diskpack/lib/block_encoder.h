// The block encoder of the writer side: cuts an image stream into blocks,
// codes each with runs, scrambles it with the set's key and frames it with
// its CRC-32, as the program's decoder reads them back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The data stream of an image stream: key word, reserved word, then framed
// blocks; each block expands to at most 16,384 bytes and stores at most
// 16,384 bytes whatever the data.  An empty image stream gives the two words
// alone.
std::vector<uint8_t> encode_data_stream(const std::vector<uint8_t>& image_stream, uint16_t key,
                                        uint16_t reserved_word = 0);

// One framed block (length, scrambled run-length code, CRC-32) of at most
// 16,384 image bytes; also exposed for tests.  Every one of the n bytes is
// coded, so the stored length of incompressible data exceeds n by the
// literal-run overhead.
std::vector<uint8_t> encode_block(const uint8_t* data, size_t n, uint16_t key);
