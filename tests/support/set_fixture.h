// Data sets on disk for the in-process tests: a fresh directory under /tmp
// holding a set made by the writer, removed again by the test.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "data_file_writer.h"

// A directory made with mkdtemp under /tmp ("" when that failed).
std::string make_temp_dir();

// Removes dir and everything in it.
void remove_temp_dir(const std::string& dir);

// Writes bytes to path (created or truncated); false when it could not.
bool write_bytes(const std::string& path, const std::vector<uint8_t>& bytes);

// The whole content of path (empty when it cannot be read).
std::vector<uint8_t> read_bytes(const std::string& path);

// A set written to disk: the directory, the program's path and the files.
struct SetFixture {
    std::string dir;
    std::string program_path;  // dir + "/" + program_name
    DataSetFiles files;        // paths and contents as written
};

// Makes a fresh directory and writes into it the set that build_data_set
// makes for dir + "/" + program_name.  false with reason when the set could
// not be built or written (the directory is removed again then).
bool write_set_fixture(const std::string& program_name, const std::vector<uint8_t>& stub,
                       const std::vector<uint8_t>& message, const std::vector<uint8_t>& stream,
                       uint32_t max_share, uint32_t set_time, SetFixture* out, std::string* reason);

// Removes the fixture's directory.
void remove_set_fixture(const SetFixture& fixture);
