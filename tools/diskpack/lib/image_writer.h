// The decoded image stream of a diskette, made from a raw image (every
// sector of the diskette in logical order, as dd or mformat leave it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Makes the stream: image kind 1, the DisketteHeader (reserved word and byte
// 0, the Bpb of the raw image's boot sector), three empty reserved tables,
// then a SectorRecord for every sector in cylinder, head, sector order.
// Returns false with *reason (English) and *stream untouched when the raw
// image is not total_sectors x bytes_per_sector bytes long or has a format
// the program cannot write.
bool image_stream_from_raw(const std::vector<uint8_t>& raw, std::vector<uint8_t>* stream,
                           std::string* reason);

// The same stream made in the raw image's own memory: *bytes holds the raw
// image and becomes its stream (no second copy of the image when *bytes has
// room for image_stream_spare more bytes).  false with *reason and *bytes
// untouched as above.
bool image_stream_in_place(std::vector<uint8_t>* bytes, std::string* reason);

// The bytes an image stream needs beyond a raw image of raw_size bytes, at
// most.
size_t image_stream_spare(size_t raw_size);
