// One data file: the payload at its end (header, message section, data
// section, trailer) and its two CRC-32 checks.
#pragma once

#include "diskregen/run_state.h"

// Checks the data file at path, which must carry number rs.current_file, and
// records its layout in rs (message_* and data_* fields, header_start;
// file_count and set_time the first time they are seen).  Asks for the
// file's source diskette first.  Returns 0 when valid (the file closed
// again), or -1 with the fault recorded (rs.fault, its message composed in
// rs.message_buffer): MSG_CANNOT_OPEN / MSG_FILE_NOT_FOUND naming path,
// MSG_FILE_IO_ERROR, MSG_CRC_ERROR, or MSG_FILE_INVALID naming the file.
// Needs rs.io_buffer.
int check_data_file(RunState& rs, const char* path);
