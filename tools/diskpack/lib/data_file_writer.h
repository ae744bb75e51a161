// The writer side of data files and data sets: the bytes of one data file
// (leading bytes, header, message section, data section, trailer and both
// CRC-32 values) and of a whole set of up to ten files named by the
// program's naming rule.  Everything is built in memory; writing the files
// is the caller's job.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The largest raw image a set can carry: 65,535 sectors (the parameter
// block's 16-bit count) of 512 bytes, the longest sector the program writes.
constexpr uint32_t kLargestImageBytes = 65535u * 512u;

// More than any file of a set holds: the data stream of the largest image
// (a block never stores more than the 16,384 bytes it expands to and its
// 6-byte frame, the tables add 3 bytes a sector: well under twice the
// image), behind a program and a script of up to 16 MiB.
constexpr uint32_t kLargestSetFileBytes = 2 * kLargestImageBytes + 16u * 1024 * 1024;

// Bytes of one data file: leading bytes, PayloadHeader (header_crc over the
// leading bytes, 0 when there are none), message section, data section,
// trailer with file_crc.
std::vector<uint8_t> make_data_file(const std::vector<uint8_t>& leading, uint8_t file_number,
                                    uint8_t file_count, uint32_t set_time,
                                    const std::vector<uint8_t>& message,
                                    const std::vector<uint8_t>& data);

// The same with the data section given as data_size bytes at data.
std::vector<uint8_t> make_data_file(const std::vector<uint8_t>& leading, uint8_t file_number,
                                    uint8_t file_count, uint32_t set_time,
                                    const std::vector<uint8_t>& message, const uint8_t* data,
                                    size_t data_size);

// Paths of a set of file_count files for program_path by the naming rule:
// entry 0 is program_path unchanged, entries 1.. the companion .DAT files.
// false with an English reason when the name breaks the rule or file_count
// is not 1..10.
bool data_set_paths(const std::string& program_path, int file_count, std::vector<std::string>* paths,
                    std::string* reason);

// Paths of the longest set (10 files down to 2) that program_path's name
// allows, by data_set_paths: every companion name the program can have.
// Just program_path when its name allows no companion.
std::vector<std::string> longest_data_set_paths(const std::string& program_path);

// Number of files a stream of stream_size bytes needs in shares of at most
// max_share bytes (0: all in file 1); an empty stream still needs file 1.
uint32_t data_set_file_count(uint64_t stream_size, uint32_t max_share);

// The program reads the data stream in pieces (each key word, each block's
// length, stored bytes and CRC-32) and one read crosses at most one border
// between files: a piece that starts in one file and runs past the whole
// next one cannot be read.  The least max_share that keeps every piece of
// stream within two files, whatever the cut: the longest piece less one.
uint32_t least_sound_share(const std::vector<uint8_t>& stream);

// The least max_share of all that give a set of at most ten files with
// every piece of stream within two files: found by trying each from a
// tenth of the stream up; at most least_sound_share.  A share above it may
// still lay a piece across three files; none from least_sound_share up does.
uint32_t least_working_share(const std::vector<uint8_t>& stream);

// Whether stream cut into shares of max_share bytes, as build_data_set cuts
// it, lays a piece across three files: false when none, else true with the
// number of the block (0: a key word) that it lies in.
bool piece_across_two_borders(const std::vector<uint8_t>& stream, uint32_t max_share, unsigned* block);

// A whole set in memory: paths[i] and contents[i] for file i + 1.
struct DataSetFiles {
    std::vector<std::string> paths;
    std::vector<std::vector<uint8_t>> contents;
};

// The data stream cut into shares of at most max_share bytes (0 = all in
// file 1); file 1 = stub + payload with the message section, files 2.. have
// no leading bytes (header_crc 0) and an empty message section.  false with
// an English reason when more than ten files would be needed or the
// program's name breaks the naming rule.
bool build_data_set(const std::string& program_path, const std::vector<uint8_t>& stub,
                    const std::vector<uint8_t>& message, const std::vector<uint8_t>& stream,
                    uint32_t max_share, uint32_t set_time, DataSetFiles* out, std::string* reason);
