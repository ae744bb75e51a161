// Salvage: reads a damaged data set as far as it can be read and says how
// far that was.  Nothing in a set is obeyed here, only weighed: the file
// checks are reported, each file's sections come from its trailer or from a
// search, every block is decoded even when its CRC fails (its bytes then
// suspect), a stream that fell out of step is picked up again at the next
// frame whose length, payload and CRC agree, and every sector goes to the
// place its own address names.  What the program refuses outright, this
// recovers for an archivist, and marks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "diskregen/records.h"

// How a sector of the salvaged image came through.
enum class SectorState : uint8_t {
    kLost,     // no record of it was found: the image holds the fill byte
    kSuspect,  // found, but a byte of its record came from a block whose CRC failed
    kGood,     // found in blocks whose CRC agreed
};

// A failed check of a file, for a script: a stable code ("missing",
// "read_from_end", "no_payload_header", "header_found_by_search",
// "leading_crc", "file_number", "file_count", "set_time", "other_set",
// "trailer_damaged", "file_crc", "no_trailer", "only_zero_bytes") and its
// words.
struct SalvageProblem {
    std::string code;
    std::string text;
};

// One file of the set as salvage found it.
struct SalvageFile {
    std::string path;
    bool present = false;
    uint64_t size = 0;                // of the whole file
    bool usable = false;              // its data section could be placed
    bool sections_from_trailer = false;  // else found by searching the file
    bool foreign = false;             // its header names another place or set: its blocks are suspect
    uint32_t data_start = 0;          // its data section within the file
    uint32_t data_end = 0;
    uint64_t stream_start = 0;        // where that section stands in the stored stream
    std::vector<SalvageProblem> problems;  // failed file checks
};

// A stretch of the stored data stream that did not come through clean.
struct StreamDamage {
    bool lost = false;     // true: skipped to regain step; false: one block decoded as suspect
                           // (its CRC failed, or it lies in a file of another set)
    uint64_t start = 0;    // stored stream offsets, key words included
    uint64_t end = 0;
};

struct SalvageOptions {
    bool have_format = false;  // format: the parameter block to use when the stream's is lost
    Bpb format{};
    uint8_t fill = 0;          // the byte of every lost sector
};

struct SalvageResult {
    std::vector<SalvageFile> files;     // file 1 first; a missing file has present false
    uint16_t key = 0;
    uint32_t blocks_good = 0;
    uint32_t blocks_suspect = 0;
    std::vector<StreamDamage> damage;   // in stream order
    Bpb bpb{};
    std::string bpb_source;             // "the stream", "the stream (suspect)" or "--format"
    std::vector<std::string> notes;     // what else a reader of the report must know
    std::vector<uint8_t> image;         // raw image, lost sectors filled
    std::vector<SectorState> sectors;   // one per logical sector of image
};

// Salvages the set whose file 1 is program.  Reads every file whole through
// the host layer (regular files only; a companion's name matches in any
// case, as for the program).  False with the reason (in the tool's speech,
// and in English in *english when english is not null) only when nothing
// can be laid out: program cannot be read, its payload header cannot be
// found, its key words are lost, or the parameter block is lost and
// options.format is not given.  Otherwise true, whatever was lost;
// result->sectors then says what.  The report's own texts (the problems
// and notes) are English, as the reports that show them are.
bool salvage_set(const std::string& program, const SalvageOptions& options, SalvageResult* result,
                 std::string* reason, std::string* english = nullptr);

// The file of the set that holds stored stream offset pos ("" when none).
std::string salvage_file_at(const SalvageResult& result, uint64_t pos, uint64_t* offset_in_file);

// The CRC-32 of the range [a, b) of data, from the running values of the
// CRC over data's prefixes: prefix_a over [0, a) and prefix_b over [0, b).
// The CRC has no inversions, so it is linear: the prefix's share is its
// value carried through b - a more bytes.  Exposed for its test.
uint32_t crc32_of_range(uint32_t prefix_a, uint32_t prefix_b, uint32_t length);
