// The message script: the keyword lines (PROLOG, EPILOG, PAUSE, others) of
// the program file's message section, handed out one text at a time.
#pragma once

#include <cstdint>

#include "diskregen/run_state.h"

// Allocates the script buffer and reads the first part of the message
// section that program_file gives, the layout of file 1 (the program's file
// at rs.program_path; rs.first_file_layout once the set is open).  Only its
// message bounds are taken, and kept: checking other files later changes
// nothing of what the script reads.  The part read in lies from
// rs.script_next to rs.script_end (rs.script_exhausted when the section is
// empty); read_message_chunk reads on behind it.  Returns 0, or -1 with the
// fault MSG_NO_MEMORY recorded; a failed read stops the run.
int load_message_section(RunState& rs, const DataFileLayout& program_file);

// The text of the next line of section 1 (PROLOG) or 2 (EPILOG), or null at
// the end of that section.  PAUSE lines are honoured (wait for Enter) and
// never returned; lines of other keywords are passed over.  The text lies in
// the script buffer and stays valid until the next call.
const char* next_script_text(RunState& rs, int section);

// The offset in the program's file of the first byte of the section that
// next_script_text has not yet taken (shown, passed over or waited at).
uint32_t script_position(const RunState& rs);

// Reads up to count bytes of the section into dest, from where the reads
// before stopped.  Returns the count read, 0 when the section has been read
// to its end, -1 with the fault (MSG_CANNOT_OPEN naming the program,
// MSG_FILE_IO_ERROR) recorded.
int32_t read_message_chunk(RunState& rs, uint8_t* dest, uint16_t count);

// Releases the script buffer.
void release_message_section(RunState& rs);
