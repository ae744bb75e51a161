// One data file: the payload at its end (header, message section, data
// section, trailer) and its two CRC-32 checks.
#pragma once

#include "diskregen/run_state.h"

struct BlockWalk;

// What a check does beyond its verdict, for the check of a whole set
// before its first question.
struct DataFileCheck {
    BlockWalk* walk = nullptr;  // not null: the data section's bytes go to it, in order, as they are read
    bool quiet = false;         // no trace lines: trace_data_file writes them when the stream reaches the file
    uint8_t mark[kDataFileMarkSize] = {};  // set by a check that passed: its header and trailer as stored
};

// Checks the data file at path, which must carry number file_number, and
// puts its layout in *layout; of rs it records only file_count and set_time
// the first time they are seen, so that checking a file never moves the
// data stream or the message script.  Asks for the file's source diskette
// first (rs.disk_code[file_number - 1]).  Returns 0 when valid (the file
// closed again), or -1 with the fault recorded (rs.fault, its message
// composed in rs.message_buffer): MSG_CANNOT_OPEN / MSG_FILE_NOT_FOUND naming
// path, MSG_FILE_IO_ERROR, MSG_CRC_ERROR, or MSG_FILE_INVALID naming the
// file (also for a file larger than 4 GiB, which no data file can be).
// Every fault carries its cause (rs.fault.cause): the host's reason, the
// sizes, both CRC-32 values, the numbers that differ, or that the file
// holds only zero bytes (MSG_CAUSE_ONLY_ZEROS, which every reader that
// tells such a file apart names it by).  *layout is undefined after a failure.  Needs
// rs.io_buffer.  With extra, also what DataFileCheck says; a walk is told
// where the file's data section begins and, once the check has passed,
// that it has been fed whole (walk_file_ends).
int check_data_file(RunState& rs, const char* path, uint8_t file_number, DataFileLayout* layout,
                    DataFileCheck* extra = nullptr);

// The trace lines of a file whose check passed (under /debug, the "File
// ... opened" line and its layout), for a file checked quietly before.
void trace_data_file(RunState& rs, const char* path, uint8_t file_number, const DataFileLayout& layout);

// True when the file at path is still the one checked with layout and
// mark: the same size, header and trailer.  Reads only those.
bool data_file_unchanged(const char* path, const DataFileLayout& layout, const uint8_t* mark);

// Reads the PayloadHeader of the file at path where its trailer puts it,
// without any check of its CRC values: enough to tell which set and file
// a file claims to be.  False when the file cannot be read or its trailer
// places no header in it.
bool read_payload_header(const char* path, PayloadHeader* header);

