// The creation loop: one diskette per run, written track by track from the
// decoded image stream.
#pragma once

#include "diskregen/run_state.h"

// Creates the diskette of the run and returns once it is complete (and read
// back unless verification is off).  A No ends the run with exit code 1; a
// failure stops it through report_fatal.
void create_diskette(RunState& rs);
