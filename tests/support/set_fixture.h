// Files and data sets on disk for the tests, in-process and process alike:
// a fresh directory under /tmp, files written and read back whole, and a
// set made by the writer, removed again by the test.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "data_file_writer.h"

// A directory made with mkdtemp under /tmp ("" when that failed).
std::string make_temp_dir();

// Removes dir and everything in it; true when nothing of it is left (also
// for "", which names no directory).
bool remove_temp_dir(const std::string& dir);

// path, in UTF-8 as every path of the system, as the file calls of the C++
// library take it (on Windows in UTF-16: the C library's narrow calls read
// the ANSI code page).  The file procedures here take paths so.
std::filesystem::path utf8_path(const std::string& path);

// Writes bytes to path (created or truncated); false when it could not.
bool write_bytes(const std::string& path, const std::vector<uint8_t>& bytes);

// The whole content of path (empty when it cannot be read).
std::vector<uint8_t> read_bytes(const std::string& path);

// The whole content of path as text (empty when it cannot be read).
std::string read_text(const std::string& path);

// Lets everyone read and run path, as an installed program (mode 0755);
// false when the mode could not be set.
bool make_executable(const std::string& path);

// Writes the set that build_data_set makes for program_path: the program
// file and its companions beside it, in program_path's directory, which
// must exist.  out receives the paths and contents as written.  false with
// reason when the set could not be built or a file not written.
bool write_data_set(const std::string& program_path, const std::vector<uint8_t>& stub,
                    const std::vector<uint8_t>& message, const std::vector<uint8_t>& stream,
                    uint32_t max_share, uint32_t set_time, DataSetFiles* out, std::string* reason);

// The size of the data section of a data file as written (data_size in its
// 12-byte trailer), and the section itself, which ends where the trailer
// starts.  file holds at least the trailer.
uint32_t data_section_size(const std::vector<uint8_t>& file);
std::vector<uint8_t> data_section(const std::vector<uint8_t>& file);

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
