// Contents made up for the tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "diskregen/records.h"

// The image stream image_stream_from_raw makes: its kind byte, the diskette
// header and three empty reserved tables, then one record per sector, the
// sector's address before its bytes.
constexpr size_t kFirstRecord = 1 + kDisketteHeaderSize + 3;
constexpr size_t record_size(uint16_t bytes_per_sector) { return kSectorAddressSize + bytes_per_sector; }
// Where the record of sector index (from 0) starts in that stream.
constexpr size_t record_at(size_t index, uint16_t bytes_per_sector) {
    return kFirstRecord + index * record_size(bytes_per_sector);
}

// n bytes that do not compress, the same for the same seed.
std::vector<uint8_t> noise(size_t n, uint32_t seed);

// Gives image the boot sector of a FAT diskette of format b: the jump, the
// parameter block, the extended-boot signature and volume_id.
void stamp_boot_sector(std::vector<uint8_t>& image, const Bpb& b, uint32_t volume_id);

// A whole raw diskette image of format b whose every sector differs from
// the next (bytes fill + sector number + offset mod 7), with its boot
// sector stamped.
std::vector<uint8_t> diskette_image(const Bpb& b, uint8_t fill, uint32_t volume_id);

// The image a run makes of source on target: source with the volume ID of
// target's boot sector in place of its own.  source as it is when either
// is shorter than a boot sector's volume ID reaches.
std::vector<uint8_t> regenerated(std::vector<uint8_t> source, const std::vector<uint8_t>& target);

// The bytes written as hex digits in text ("00 1F a0" or "001FA0"): spaces
// and line ends between pairs are skipped.  Bytes known from outside the
// code under test are written this way.
std::vector<uint8_t> from_hex(const char* text);

// Puts to in place of every from in text (from not empty), left to right;
// a from that a replacement brings (to may hold it) is not replaced again.
void replace_all(std::string& text, const std::string& from, const std::string& to);
