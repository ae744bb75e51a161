// The creation loop: one diskette per run, written track by track from the
// decoded image stream.
#pragma once

#include "diskette/image_reader.h"  // the formats it can write: image_bpb_writable
#include "diskregen/run_state.h"

// Creates the diskette of the run and returns once it is complete (and read
// back unless verification is off), with everything written flushed to the
// medium.  A No ends the run with exit code 1; a failure stops it through
// report_fatal: MSG_DATA_FORMAT_ERROR for an image stream that ends early,
// holds an unwritable format or a misplaced sector, the decoder's fault for
// a stream that cannot be decoded; MSG_DISKETTE_IO_ERROR,
// MSG_WRONG_DISKETTE_TYPE or MSG_BAD_DISKETTE for the target diskette.
void create_diskette(RunState& rs);
